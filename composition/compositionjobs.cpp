#include "compositionjobs.h"

CompositionJobs::CompositionJobs(QObject *parent)
    : QObject(parent)
{
}

CompositionJobs::~CompositionJobs()
{
    // Jobs cannot be interrupted half-way through an image; wait for them so
    // none outlives the objects its answer would have reached.
    for (QFutureWatcherBase *watcher : std::as_const(m_watchers)) {
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}
