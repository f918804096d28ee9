#pragma once

// Every read of the reader interface on every node of a tree, for the fuzz targets: none may crash, and only the
// map and list reads may throw (their closures' ReaderError).
#include "clientruntime/ReadingClosures.h"
#include "clientruntime/TimestampFormat.h"

namespace clientruntime::testsupport {

template <WrenfoldReader R> void readEverything(const R &reader) {
    (void)reader.hasContent();
    (void)reader.readStringIfPresent();
    (void)reader.readInt8IfPresent();
    (void)reader.readInt16IfPresent();
    (void)reader.readIntIfPresent();
    (void)reader.readFloatIfPresent();
    (void)reader.readDoubleIfPresent();
    (void)reader.readBoolIfPresent();
    (void)reader.readDataIfPresent();
    (void)reader.readDocumentIfPresent();
    (void)reader.readNullIfPresent();
    for (const TimestampFormat format : allTimestampFormats) {
        (void)reader.readTimestampIfPresent(format);
    }
    for (const bool flattened : {false, true}) {
        try {
            (void)reader.readMapIfPresent(ReadingClosures::readString<R>, "key", "value", flattened);
        } catch (const ReaderError &) {
        }
        try {
            (void)reader.readListIfPresent(optionalFormOf<R>(ReadingClosures::readInt<R>), "member", flattened);
        } catch (const ReaderError &) {
        }
    }
    for (const char *name : {"", "0", "a", "member", "entry"}) {
        (void)reader[name]->readStringIfPresent();
    }
    for (const auto &child : reader.children()) {
        readEverything(*child);
    }
}

} // namespace clientruntime::testsupport
