#pragma once

// The fiscal register of this workstation, chosen in the private settings window and kept in the
// per-user settings (as a device's driver is installed on a computer): the driver ("journal", or
// empty for none). The clerk on the receipts is named by the register panel's initialisation.

#include <QString>

namespace FiscalSettings {
inline const QString DriverKey = QStringLiteral("Spark/Driver");
inline const QString JournalDriver = QStringLiteral("journal");
} // namespace FiscalSettings
