#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the database layer is thrown as an EDatabaseError: the layer never reports
// by return value. Windows catch it at the edge of a user action and show it through the dialogs
// service. `Sql` carries the statement that failed when there was one; `Detail` the engine's own
// text when `Message` is a translation of it (the message then ends with it too, so that it is
// never lost where only the message is shown).
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString& message, const QString& sql = QString(),
                            const QString& detail = QString())
        : std::runtime_error(message.toStdString()), Message(message), Sql(sql), Detail(detail)
    {}
    QString Message;
    QString Sql;
    QString Detail;
};

// Saving a record found that another connection changed or deleted it after it was read: the
// record's values stay in the query for the user to keep or drop.
class ERecordChanged : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The refusal of a routine that must not run inside somebody's open transaction.
inline const QString OpenTransactionText =
    QStringLiteral("В базе данных открыта незавершенная транзакция. Завершите работу в открытых "
                   "окнах или выполните \"Откат назад\" и повторите действие.");
