#pragma once

// Video of a room's furnishing (".avi" files of the plans folder), played in process by Qt
// Multimedia in a video area of the window; never handed to the shell. The player is made when
// the first file is opened.

#include "core/ui/BaseLibWindows.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

class QBoxLayout;

class TVideoPlayer : public TMediaPlayer
{
public:
    // The video area is added to the layout, hidden until a file plays.
    TVideoPlayer(QWidget* owner, QBoxLayout* layout);
    ~TVideoPlayer() override;
    TVideoPlayer(const TVideoPlayer&) = delete;
    TVideoPlayer& operator=(const TVideoPlayer&) = delete;

    void Close() override;
    void Open() override;
    void Play() override;
    QVideoWidget* VideoWidget() const { return FVideo; }

private:
    QPointer<QVideoWidget> FVideo;
    QPointer<QMediaPlayer> FPlayer;
};
