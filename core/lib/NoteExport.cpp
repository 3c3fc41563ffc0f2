/*
 * Holds one replaceable routine in a function-local static and calls it for a note with a nonzero
 * key.
 */
#include "core/lib/NoteExport.h"

#include <utility>

namespace {

TNoteExporter& Exporter()
{
    static TNoteExporter exporter;
    return exporter;
}

} // namespace

TNoteExporter SetNoteExporter(TNoteExporter exporter)
{
    return std::exchange(Exporter(), std::move(exporter));
}

void ExportNoteToBases(double noteNo)
{
    if (Exporter() && noteNo != 0)
        Exporter()(noteNo);
}
