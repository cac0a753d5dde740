#pragma once

#include <QString>

struct EventData;

// Where an event's files live. Every subsystem that files something under an
// event (layouts, backgrounds, new events) asks here, so they all agree.
namespace EventFolder {

// The event's own folder as its row stores it (the folder holding
// `raw_path`); the name's folder only for rows without a stored path. A
// rename does not move it, and it is never the folder of another event that
// has the same name.
QString of(const EventData &event);

} // namespace EventFolder
