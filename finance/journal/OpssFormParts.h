/*
 * Keeps the rights, tree roles, column table and small helpers in one header, so that the window's
 * sources agree on the same numbers and the same money format. Everything is inline, which lets
 * several sources include it without duplicate definitions at link time. The helpers keep no
 * state: Button builds a widget into a layout, Money turns a number into text.
 */
#pragma once

// What the journal window's files (OpssForm*.cpp) share; not for other code.

#include "finance/journal/OpsBooks.h"

#include <QLayout>
#include <QPushButton>
#include <QString>

#include <utility>

namespace OpssFormParts {

inline constexpr int RightReadOnly = 100040;
inline constexpr int RightVerify = 100051;
inline constexpr int RightUnverify = 100064;
// This right and the next take their numbers from constants defined elsewhere, so a change there
// reaches the window too; the other rights are written out here.
inline constexpr int RightSetMove = OpsSetMoveRight;
inline constexpr int RightClearMove = OpsClearMoveRight;
inline constexpr int RightOwnData = 100024;
// Qt leaves the roles from UserRole upwards to the application. The two must stay different, or
// storing one value on an item would overwrite the other.
inline constexpr int BookKeyRole = Qt::UserRole;
inline constexpr int BookParentRole = Qt::UserRole + 1;
inline const QString Placeholder = QStringLiteral("New Item");

// The layout is used without a check, so it must not be null. The parent owns the button and
// deletes it; the returned pointer is for further setup by the caller.
inline QPushButton* Button(const QString& text, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(text, parent);
    layout->addWidget(b);
    return b;
}

// Pads to ten characters with two decimals, then strips the padding: 1234.5 becomes "   1234.50"
// and comes back as "1234.50". A longer number is not cut, and no thousands separators are put in.
inline QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}

// The detailed list's columns in the order they are shown, with their titles; the statement's
// other fields (rates, type, marks, payment form key) are not shown.
inline const std::pair<const char*, const char*> DetailColumns[] = {{"PSA_NO", "ID"},
                                                                    {"PSA_DATE", "Дата"},
                                                                    {"PSA_DOCUMENT", "Док"},
                                                                    {"PSA_PAYT_NAME", "Операция"},
                                                                    {"CalcCheck", "#"},
                                                                    {"PSA_SUM_KRE", "Дох Нач"},
                                                                    {"CUR_DENOTE", "Вал"},
                                                                    {"PSA_SUM_DEB", "Дох Опл"},
                                                                    {"CUR_DENOTE_1", "Вал"},
                                                                    {"PSA_SUR_KRE", "Расх Нач"},
                                                                    {"PSA_SUR_DEB", "Расх Опл"},
                                                                    {"PMT_NAME", "ФО"},
                                                                    {"CalcMove", "%"},
                                                                    {"PSA_ORD_NO", "Счет"},
                                                                    {"ORG_NAME", "Организация"},
                                                                    {"PER_FULL_NAME", "Клиент"},
                                                                    {"PSA_DOC_NO", "Сп1"},
                                                                    {"PSA_MED_NO", "Сп2"},
                                                                    {"PSA_ME3_NO", "Сп3"},
                                                                    {"PSA_ME4_NO", "Сп4"},
                                                                    {"PSA_TEXT", "Комментарий"},
                                                                    {"KRE_CALC", "Нач'"},
                                                                    {"DEB_CALC", "Опл'"},
                                                                    {"KRE_CALR", "Расх Нач'"},
                                                                    {"DEB_CALR", "Расх Опл'"},
                                                                    {"PSA_USD_RATE", "Курс"},
                                                                    {"PSA_PER_NO", "Кли"},
                                                                    {"PSA_ORG_NO", "Орг"},
                                                                    {"PSA_DIV_NO", "Подр"}};

} // namespace OpssFormParts
