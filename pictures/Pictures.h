#pragma once

// The pictures subsystem: client pictures and their editor, the TIFF reader, the x-ray (RVG)
// link, the pictures tab of the client card and the snapshot window.

class QWidget;
class TPicturesDM;

// The "Снимки" page of the client card with its two sub-pages ("Снимки" and "Снимки RVG"), for
// the client `perNo`. Without `writable` (or with the right "Клиенты: Только чтение") nothing can
// be changed.
QWidget* CreateClientPicturesTab(double perNo, bool writable, QWidget* parent);

// Registers the snapshot window ("TStylerForm", opened on a PICTURES key) and the messages.
void RegisterPicturesWindows();

// The snapshot window over a copy of a stored picture. It hands nothing back: the record and its
// file stay as they are (false: nothing changed); a processed picture is kept only by the window's
// own "Сохранить на диске".
bool OpenSnapshotOfPicture(TPicturesDM& dm, double picNo);
