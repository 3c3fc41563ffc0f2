#pragma once

// The fiscal register of this workstation, chosen in the private settings window and kept in the
// per-user settings (as a device's driver is installed on a computer): the driver ("journal", or
// empty for none) and the cashier named on the receipts (empty: the person linked to the user).

#include <QString>

namespace FiscalSettings {
inline const QString DriverKey = QStringLiteral("Spark/Driver");
inline const QString ClerkKey = QStringLiteral("Spark/Clerk");
inline const QString JournalDriver = QStringLiteral("journal");
} // namespace FiscalSettings
