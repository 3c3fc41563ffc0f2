#include "scheduling/premises/PremisesMedia.h"

#include <QBoxLayout>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

namespace {

// The FFmpeg backend reads the files in process; the GStreamer one of this platform crashes on a
// damaged file. It is chosen before the multimedia module starts; a backend the user chose is
// kept.
QVideoWidget* NewVideoWidget(QWidget* owner)
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return new QVideoWidget(owner);
}

} // namespace

TVideoPlayer::TVideoPlayer(QWidget* owner, QBoxLayout* layout) : FVideo(NewVideoWidget(owner))
{
    FVideo->setObjectName(QStringLiteral("VideoArea"));
    FVideo->hide();
    layout->addWidget(FVideo, 1);
}

TVideoPlayer::~TVideoPlayer() = default;

void TVideoPlayer::Close()
{
    if (FPlayer)
        FPlayer->stop();
    if (FVideo)
        FVideo->hide();
}

void TVideoPlayer::Open()
{
    if (!FVideo)
        return;
    if (!FPlayer) {
        FPlayer = new QMediaPlayer(FVideo);
        FPlayer->setVideoOutput(FVideo);
    }
    FPlayer->setSource(QUrl::fromLocalFile(FileName()));
}

void TVideoPlayer::Play()
{
    if (!FPlayer || !FVideo)
        return;
    FVideo->show();
    FPlayer->play();
}
