#pragma once

// Administration of the user accounts, their rights and workplaces, and of the workplaces
// themselves, apart from the windows. Every routine is for the administrator only: it checks
// IsAdmin and refuses with "В доступе отказано." otherwise. Refusals are shown as messages and
// the routine reports false (or 0); database errors are thrown as EDatabaseError after the
// routine's own transaction has been rolled back.

#include <QList>
#include <QString>

// True for the administrator; otherwise shows "В доступе отказано." and returns false.
bool RequireUsersAdmin();

// ---- Accounts

// The key of the account with this name (without regard to case, as the unique index reads
// names), other than `exceptUseNo`; 0 when there is none.
double FindUserByName(const QString& name, double exceptUseNo = 0);

// A new account: the name (blanks trimmed, at most 10 characters) must be free without regard to
// case, and the password is typed twice and stored as a hash. The person (USE_PER_NO and its name
// USE_CLINAME) is optional. The key is `useNo` when one was drawn, else a new one. Returns the
// new USE_NO, 0 when refused. The account gets an empty OPTIONS row, so that the settings and the
// division of the users window apply to it.
double CreateUser(const QString& name, const QString& password, const QString& repeated,
                  double perNo = 0, const QString& cliName = QString(), double useNo = 0);
// A key drawn for a new account, so that its dialog shows it (0 for anyone but the
// administrator).
double NewUserKey();

// Renames an account; the administrator's own account keeps its name.
bool RenameUser(double useNo, const QString& name);

// Sets (or resets) the password of an account: typed twice, stored as a hash.
bool SetUserPassword(double useNo, const QString& password, const QString& repeated);

// Copies the account with its workplaces, rights and private settings, in one transaction. The
// copy is named "*" + the first 8 characters of the old name + "*" (a number is added while that
// name is taken) and has no password that verifies until one is set. Returns the new USE_NO, 0
// when refused or when anything failed (then nothing is left of the copy).
double CopyUser(double useNo);

// Deletes the account with its workplaces, private settings and rights, in one transaction. The
// administrator's account cannot be deleted.
bool DeleteUser(double useNo);

// ---- Divisions of accounts (OPTIONS.OPT_DIV_NO)

// Attaches each account to the division (0 detaches), in one transaction. An empty list is
// refused with the message of the window.
bool AttachUsersToDivision(const QList<double>& useNos, double divNo);
bool DetachUsersFromDivision(const QList<double>& useNos);
// Sets the account's division and room from the person's first position in the staffing
// (POSPER). False with the message when that position has no division; nothing is changed then.
bool SetDivisionByStaffing(double useNo, double perNo);

// ---- Rights (USEFUNS rows). The logged-in user's own rights are reloaded at once; another user
// holds the change from his next login. Besides the administrator, a holder of right 100073
// grants and removes rights, except on the administrator's own account ("В доступе отказано.").

bool UserHasRight(double useNo, int funNo);
// Refuses a right the user already holds ("Функция <...> уже предоставлена пользователю <...>").
bool GrantRight(double useNo, int funNo, const QString& caption = QString());
// Removes every row of that right for that user. The administrator's account keeps its rights.
bool RemoveRight(double useNo, int funNo);

// ---- Workplaces of a user (OPERATORS rows)

// Connects the workplace and makes it the user's current one. Refused when already connected.
// Returns the new OPE_NO, 0 when refused.
double ConnectWorkplace(double useNo, double armNo);
// Deletes the OPERATORS rows by key; an empty list does nothing. The administrator's account
// keeps the protected workplace.
bool DisconnectWorkplaces(const QList<double>& opeNos);

// ---- Workplaces (ARMS and ARMFORMS)

// "Администратор системы" and "Administrator of system" can be neither renamed nor deleted.
bool IsProtectedArmName(const QString& name);
// False with "АРМ с таким именем уже есть" when a workplace has that name.
bool CheckArmName(const QString& name, double exceptArmNo = 0);
// A key drawn for a new workplace, so that its record dialog shows it (0 for anyone but the
// administrator).
double NewArmKey();
// A new workplace, under `armNo` when one was drawn (NewArmKey), else a new key; an empty or
// taken name is refused. Returns ARM_NO, 0 when refused.
double AddArm(const QString& name, double armNo = 0);
// Renames a workplace (another's name is accepted, as it always was; an empty one is not).
bool RenameArm(double armNo, const QString& name);
// Deletes the workplace with its form links, in one transaction; the users' grants of it and
// their last workplace are left as they are.
bool DeleteArm(double armNo);
// Connects the form with this picture index (FORMS.FORM_IND); refused when the workplace has it.
bool AddArmForm(double armNo, int formInd);
// Disconnects it; nothing happens when the workplace does not offer it.
bool RemoveArmForm(double armNo, int formInd);
