#pragma once

// The names by which one subsystem asks another for a window: the record windows opened by form
// name, the pages of the client card that other subsystems make, and the stock document types.
// They are declared here once; the subsystem that owns a window registers its provider under the
// name, callers use the constant, and the wiring test asks every name for its provider.

#include <QString>
#include <QStringList>

namespace RecordForm {
inline const QString Patient = QStringLiteral("TPatientForm");
inline const QString Doctor = QStringLiteral("TDoctorForm");
inline const QString Org = QStringLiteral("TOrgForm");
inline const QString Enclosure = QStringLiteral("TEnclosureForm");
inline const QString Dog = QStringLiteral("TDogForm");
inline const QString Contract = QStringLiteral("TContractForm");
inline const QString Orv = QStringLiteral("TOrvForm");
inline const QString Ord = QStringLiteral("TOrdForm");
inline const QString Orc = QStringLiteral("TOrcForm");
inline const QString Ors = QStringLiteral("TOrsForm");
inline const QString OrdJob = QStringLiteral("TOrdJobForm");
inline const QString Vis = QStringLiteral("TVisForm");
inline const QString Vib = QStringLiteral("TVibForm");
inline const QString Vih = QStringLiteral("TVihForm");
inline const QString Contact = QStringLiteral("TContactForm");
inline const QString HieCab = QStringLiteral("THieCabForm");
inline const QString Rcp = QStringLiteral("TRcpForm");
inline const QString Note = QStringLiteral("TNoteForm");
inline const QString OrdNote = QStringLiteral("TOrdNoteForm");
inline const QString OrvNote = QStringLiteral("TOrvNoteForm");
inline const QString Npa = QStringLiteral("TNpaForm");
inline const QString Opa = QStringLiteral("TOpaForm");
inline const QString Lab = QStringLiteral("TLabForm");
inline const QString LabQR = QStringLiteral("TLabQRForm");
inline const QString CourseTextTransfer = QStringLiteral("CourseTextTransfer");
inline const QString Dot = QStringLiteral("TDotForm");
inline const QString DotSel = QStringLiteral("TDotSelForm");
inline const QString TmgSel = QStringLiteral("TTmgSelForm");
inline const QString Tools = QStringLiteral("TToolsForm");
inline const QString Styler = QStringLiteral("TStylerForm");
inline const QString Spark = QStringLiteral("TSparkForm");

// Every name above.
inline QStringList All()
{
    return {Patient, Doctor,  Org,    Enclosure, Dog,     Contract, Orv,    Ord,
            Orc,     Ors,     OrdJob, Vis,       Vib,     Vih,      Contact, HieCab,
            Rcp,     Note,    OrdNote, OrvNote,  Npa,     Opa,      Lab,    LabQR,
            CourseTextTransfer, Dot, DotSel, TmgSel, Tools, Styler, Spark};
}
} // namespace RecordForm

// The pages of the client card that other subsystems make (the card's own pages are not here).
namespace CardTab {
inline const QString Courses = QStringLiteral("PerOrdTS");
inline const QString Payments = QStringLiteral("PerPsaTS");
// The records list under the courses (the sub-page "Записи" beside the payments).
inline const QString CourseRecords = QStringLiteral("PerNotTS");
inline const QString Records = QStringLiteral("PerLabTS");
inline const QString Documents = QStringLiteral("PerDocTS");
inline const QString Pictures = QStringLiteral("PerPicTS");

inline QStringList All()
{
    return {Courses, Payments, CourseRecords, Records, Documents, Pictures};
}
} // namespace CardTab

// OSFSBILLS.OSB_TYPE of the stock documents.
namespace StockDocType {
inline const QString Receipt = QStringLiteral("INP");
inline const QString Issue = QStringLiteral("GIV");
inline const QString Consumption = QStringLiteral("OUT");
inline const QString WriteOff = QStringLiteral("GIO");
inline const QString Move = QStringLiteral("MOV");
inline const QString RoomMove = QStringLiteral("MOC");

inline QStringList All() { return {Receipt, Issue, Consumption, WriteOff, Move, RoomMove}; }
} // namespace StockDocType
