#pragma once

// Typing into widgets from tests. QTest::keyClicks handles only ASCII; the system's texts are
// Russian, so each character is sent as a key event carrying its text.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// With the environment variable KARVELIN_SHOTS naming a folder, saves the widget there as the
// picture <name>.png (for looking at windows a test opens; nothing is saved otherwise).
inline void SaveShot(QWidget& widget, const char* name)
{
    const QByteArray dir = qgetenv("KARVELIN_SHOTS");
    if (!dir.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(name) +
                           QStringLiteral(".png"));
}

// Whether the event loop turned while `pending` still held during `work`: a window that waits for
// its helper without blocking goes on handling events meanwhile; one that blocked would turn
// again only once the wait was over. What happened is asserted, not how long it took.
inline bool TurnedWhile(const std::function<void()>& work, const std::function<bool()>& pending)
{
    bool turned = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { turned = turned || pending(); });
    tick.start(1);
    work();
    tick.stop();
    return turned;
}

// The longest stretch in which the event loop did not turn while `work` ran, in milliseconds: a
// window that waited for a helper would stand still for about the whole wait, one that goes on
// painting never for long, however fast or slow the machine.
inline qint64 LongestStill(const std::function<void()>& work)
{
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    clock.start();
    tick.start(10);
    work();
    tick.stop();
    return std::max(longest, clock.elapsed() - lastTurn);
}
