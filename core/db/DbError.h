#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the database layer is thrown as an EDatabaseError: the layer never reports
// by return value. Windows catch it at the edge of a user action and show it through the dialogs
// service. `Sql` carries the statement that failed when there was one.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString& message, const QString& sql = QString())
        : std::runtime_error(message.toStdString()), Message(message), Sql(sql)
    {}
    QString Message;
    QString Sql;
};
