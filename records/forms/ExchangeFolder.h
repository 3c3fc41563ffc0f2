#pragma once

// The folder a file dialog of the exchange (packages of forms, examination lists and records)
// opens in, from the folder the general settings store (PRE_EXP_DIR, PRE_IMP_DIR).

#include <QString>

// The stored folder when it can be used on this machine: an absolute folder as it stands, a
// relative one under the user's data folder, made when missing. An empty value, a folder written
// on Windows (a drive letter or a network share, from an older database) or one that cannot be
// made or written gives "_Обмены" in the user's data folder instead. The result ends with a
// separator and exists; the stored value is not changed.
QString ExchangeDialogFolder(const QString& stored);
