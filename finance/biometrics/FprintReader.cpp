/*
 * Drives a libfprint device through asynchronous calls that look synchronous to the caller. An
 * operation starts with TCall::Done as its callback, TCall::Wait runs a local event loop until the
 * result is there, and the matching finish function turns it into a value or a GError, which Throw
 * converts to an exception. TState keeps the context, the device and the cancellable of the latest
 * operation, which Cancel uses. Open has to succeed before Capture, Enrol or Identify.
 */
#include "finance/biometrics/FprintReader.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <fprint.h>

namespace {

// Owners of GLib's objects and errors.
struct TGObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T> using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree
{
    void operator()(GError* error) const
    {
        if (error)
            g_error_free(error);
    }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

struct TGPtrArrayUnref
{
    void operator()(GPtrArray* array) const
    {
        if (array)
            g_ptr_array_unref(array);
    }
};
using TGPtrArray = std::unique_ptr<GPtrArray, TGPtrArrayUnref>;

[[noreturn]] void Throw(GError* error)
{
    TGError owned(error);
    // The exception copies the message and code before the stack unwinds, and only then does
    // `owned` free the GError. The error must not be null here.
    throw EFingerprintError(QString::fromUtf8(error->message), error->code);
}

// The asynchronous call in flight: its result, once there, ends the local loop.
struct TCall
{
    QEventLoop Loop;
    TGObject<GAsyncResult> Result;

    static void Done(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* call = static_cast<TCall*>(data);
        // GIO lends the result for the length of the callback, so a reference is taken to keep it
        // for the finish call after the loop has ended.
        call->Result.reset(G_ASYNC_RESULT(g_object_ref(result)));
        call->Loop.quit();
    }

    // Waits for the result, running the program's events meanwhile. Where Qt's loop does not run
    // GLib's main context, it is driven by a short timer.
    GAsyncResult* Wait()
    {
        // A result that came before Wait was called is returned at once: quitting a loop that is
        // not yet running has no effect, so entering it then would wait with nothing left to end
        // it.
        if (!Result) {
            QTimer poll;
            const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
                QObject::connect(&poll, &QTimer::timeout,
                                 [] { g_main_context_iteration(nullptr, FALSE); });
                poll.start(5);
            }
            Loop.exec();
        }
        return Result.get();
    }
};

QImage ToQImage(FpImage* image)
{
    if (!image)
        return {};
    const int width = int(fp_image_get_width(image));
    const int height = int(fp_image_get_height(image));
    gsize length = 0;
    const guchar* data = fp_image_get_data(image, &length);
    // The row copies below read width * height bytes, so a shorter buffer gives an empty image
    // instead of a read past its end.
    if (!data || width <= 0 || height <= 0 || length < gsize(width) * gsize(height))
        return {};
    QImage out(width, height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its lines to 4 bytes while the source is packed: a
    // width of 250 takes 252 bytes a line in the QImage.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), data + gsize(y) * gsize(width), size_t(width));
    return out;
}

QByteArray Serialize(FpPrint* print)
{
    guchar* data = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!fp_print_serialize(print, &data, &length, &error))
        Throw(error);
    // QByteArray makes its own copy of the bytes, so the GLib buffer can be freed right after.
    QByteArray out(reinterpret_cast<const char*>(data), qsizetype(length));
    g_free(data);
    return out;
}

} // namespace

struct TFprintReader::TState
{
    TGObject<FpContext> Context;
    FpDevice* Device = nullptr; // owned by the context
    TGObject<GCancellable> Cancellable;
    bool Opened = false;

    GCancellable* NewCancellable()
    {
        // A cancelled GCancellable stays cancelled, so each operation gets a new one; reusing it
        // would end the next wait before a finger was shown.
        Cancellable.reset(g_cancellable_new());
        return Cancellable.get();
    }
    void CheckOpen() const
    {
        if (!Opened)
            throw EFingerprintError(QStringLiteral("Сканер не инициализирован"), 0);
    }
};

TFprintReader::TFprintReader() : F(std::make_unique<TState>()) {}

TFprintReader::~TFprintReader()
{
    if (F->Opened && F->Device)
        fp_device_close_sync(F->Device, nullptr, nullptr);
}

QString TFprintReader::Open()
{
    // A second Open on an open reader just gives the name again. After a failed one Opened is
    // still false, so the next call starts with a new context and looks for devices afresh.
    if (F->Opened)
        return QString::fromUtf8(fp_device_get_name(F->Device));
    F->Context.reset(fp_context_new());
    GPtrArray* devices = fp_context_get_devices(F->Context.get());
    if (!devices || devices->len == 0)
        throw EFingerprintError(QStringLiteral("Сканер отпечатков не найден"), 0);
    F->Device = FP_DEVICE(g_ptr_array_index(devices, 0));
    TCall call;
    fp_device_open(F->Device, F->NewCancellable(), TCall::Done, &call);
    GError* error = nullptr;
    // The wait is an argument of the finish call, so it has ended before the finish function runs.
    // The same pattern serves the other operations.
    if (!fp_device_open_finish(F->Device, call.Wait(), &error))
        Throw(error);
    F->Opened = true;
    return QString::fromUtf8(fp_device_get_name(F->Device));
}

bool TFprintReader::IsOpen() const
{
    return F->Opened;
}

bool TFprintReader::CanCapture() const
{
    return F->Opened && fp_device_has_feature(F->Device, FP_DEVICE_FEATURE_CAPTURE);
}

TFingerprintScan TFprintReader::Capture()
{
    F->CheckOpen();
    if (!CanCapture())
        throw EFingerprintError(QStringLiteral("Сканер не передает изображение"), 0);
    TCall call;
    fp_device_capture(F->Device, TRUE, F->NewCancellable(), TCall::Done, &call);
    GError* error = nullptr;
    TGObject<FpImage> image(fp_device_capture_finish(F->Device, call.Wait(), &error));
    if (!image)
        Throw(error);
    TFingerprintScan scan;
    scan.Image = ToQImage(image.get());
    // The quality figure is the number of minutiae found in the image.
    TCall detect;
    // Detection needs a TCall of its own: the first one already holds a result, so its Wait would
    // return at once with the wrong one.
    fp_image_detect_minutiae(image.get(), F->NewCancellable(), TCall::Done, &detect);
    if (fp_image_detect_minutiae_finish(image.get(), detect.Wait(), &error)) {
        GPtrArray* minutiae = fp_image_get_minutiae(image.get());
        scan.Quality = minutiae ? int(minutiae->len) : 0;
    } else {
        Throw(error);
    }
    return scan;
}

namespace {

struct TEnrolProgress
{
    const std::function<void(int, int)>* Stage;
    int Total;
    QImage Last; // the finger of the last stage, on readers that give images
    static void Report(FpDevice*, gint done, FpPrint* print, gpointer data, GError* error)
    {
        TGError owned(error); // a retried stage: the reader asks for the finger again
        auto* progress = static_cast<TEnrolProgress*>(data);
        if (print && fp_print_get_image(print))
            progress->Last = ToQImage(fp_print_get_image(print));
        if (*progress->Stage)
            (*progress->Stage)(done, progress->Total);
    }
};

} // namespace

TFingerprintSample TFprintReader::Enrol(const std::function<void(int done, int total)>& stage)
{
    F->CheckOpen();
    // The progress record and the call live on this stack frame, and libfprint gets their
    // addresses; that holds because the function does not return before Wait has delivered the
    // result.
    TEnrolProgress progress{&stage, fp_device_get_nr_enroll_stages(F->Device), {}};
    // The template of the new print; enrolment sinks its floating reference.
    FpPrint* draft = fp_print_new(F->Device);
    TCall call;
    fp_device_enroll(F->Device, draft, F->NewCancellable(), TEnrolProgress::Report, &progress,
                     nullptr, TCall::Done, &call);
    GError* error = nullptr;
    TGObject<FpPrint> print(fp_device_enroll_finish(F->Device, call.Wait(), &error));
    if (!print)
        Throw(error);
    TFingerprintSample sample;
    sample.Template = Serialize(print.get());
    sample.Image = ToQImage(fp_print_get_image(print.get()));
    // The finished print may carry no image, so the picture remembered from the last stage stands
    // in; on a reader that shows none both are empty.
    if (sample.Image.isNull())
        sample.Image = progress.Last;
    return sample;
}

TFingerprintMatch TFprintReader::Identify(const TFingerprintGallery& gallery)
{
    F->CheckOpen();
    TGPtrArray prints(g_ptr_array_new_with_free_func(g_object_unref));
    std::vector<qint64> keys;
    for (const auto& [key, bytes] : gallery) {
        GError* error = nullptr;
        FpPrint* print = fp_print_deserialize(reinterpret_cast<const guchar*>(bytes.constData()),
                                              gsize(bytes.size()), &error);
        if (!print) {
            // A template of another reader or a damaged one takes no part.
            TGError owned(error);
            continue;
        }
        g_ptr_array_add(prints.get(), print);
        // `keys` and `prints` grow together, so keys[i] belongs to print i. A skipped template
        // enters neither: with keys 10, 11, 12 and 11 unreadable, index 1 is key 12.
        keys.push_back(key);
    }
    TCall call;
    fp_device_identify(F->Device, prints.get(), F->NewCancellable(), nullptr, nullptr, nullptr,
                       TCall::Done, &call);
    FpPrint* matched = nullptr;
    FpPrint* live = nullptr;
    GError* error = nullptr;
    if (!fp_device_identify_finish(F->Device, call.Wait(), &matched, &live, &error))
        Throw(error);
    TGObject<FpPrint> matchedOwner(matched);
    TGObject<FpPrint> liveOwner(live);
    TFingerprintMatch result;
    if (live)
        result.Image = ToQImage(fp_print_get_image(live));
    // No match is not an error: `matched` is then null and Keys stays empty. The loop goes on
    // after a hit, so equal templates stored under several keys give all those keys.
    for (guint i = 0; matched && i < prints->len; ++i) {
        auto* candidate = FP_PRINT(g_ptr_array_index(prints.get(), i));
        if (candidate == matched || fp_print_equal(candidate, matched))
            result.Keys.append(keys[i]);
    }
    return result;
}

void TFprintReader::Cancel()
{
    // Before the first operation there is no cancellable and the call does nothing. Otherwise it
    // cancels that of the latest operation, whose finish call then reports an error that is thrown
    // to the waiting caller.
    if (F->Cancellable)
        g_cancellable_cancel(F->Cancellable.get());
}
