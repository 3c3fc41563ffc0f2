/*
 * Keeps one replaceable sender in a static slot and passes its answer back to callers.
 */
#include "core/lib/NoteSending.h"

namespace {

TNoteSender& Sender()
{
    static TNoteSender sender;
    return sender;
}

} // namespace

void SetNoteSender(TNoteSender sender)
{
    Sender() = std::move(sender);
}

bool SendNoteToBases(double noteNo)
{
    return Sender() ? Sender()(noteNo) : false;
}
