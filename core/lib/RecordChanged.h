#pragma once

#include <QString>

// What the user is told when a record that another user changed (`exists`) or deleted meanwhile
// is not stored and the user's values stay in the editor; `reason` is the refusal's own text.
QString RecordChangedMessage(const QString& reason, bool exists);
