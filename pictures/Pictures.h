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

// The snapshot window over a stored picture. A processed picture handed back ("Вернуть") is, after
// "Сохранить изменения?", written into the pictures folder under a new name and the record then
// names it (the old file stays). True when the record was changed.
bool OpenSnapshotOfPicture(TPicturesDM& dm, double picNo);
