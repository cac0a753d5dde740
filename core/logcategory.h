#pragma once

#include "logger.h"

#include <QLoggingCategory>

// Defines a logging category of this program, declared beside it with
// Q_DECLARE_LOGGING_CATEGORY. Its name is the tag the logger prints before each
// message ("[PrinterManager] Printer ready"); the category tells the logger on
// first use, so Qt's own categories ("default", "qt.*", "qml", "js") keep
// printing their messages bare.
#define BOOTH_LOGGING_CATEGORY(function, tag) \
    const QLoggingCategory &function() \
    { \
        static const QLoggingCategory category(tag); \
        static const bool tagged = Logger::addTaggedCategory(category.categoryName()); \
        Q_UNUSED(tagged); \
        return category; \
    }
