/*
 * Keeps a process-wide table from form names to callbacks, so that a caller can open a record
 * window by name without depending on the code that builds it. RegisterRecordOpener fills the
 * table, OpenRecordWindow calls through it, and a missing opener becomes a message to the user. A
 * second pair of callbacks serves the client data module in the same way: one tells whether it
 * exists, the other makes it.
 */
#include "core/shell/RecordOpeners.h"

#include "core/ui/Dialogs.h"

#include <map>

namespace {
std::map<QString, TRecordOpener>& Openers()
{
    static std::map<QString, TRecordOpener> openers;
    return openers;
}
std::function<bool()> ClientModuleExistsCheck;
std::function<void()> ClientModuleCreate;

const std::map<QString, QString>& WindowTitles()
{
    static const std::map<QString, QString> titles = {
        {QStringLiteral("TOrvForm"), QStringLiteral("Курс лечения")},
        {QStringLiteral("TOrdForm"), QStringLiteral("Стоматологический курс лечения")},
        {QStringLiteral("TOrcForm"), QStringLiteral("Счет / наряд")},
        {QStringLiteral("TOrsForm"), QStringLiteral("Карта вызова")},
        {QStringLiteral("TPatientForm"), QStringLiteral("Карта клиента")},
        {QStringLiteral("TDogForm"), QStringLiteral("Договор")},
        {QStringLiteral("TContactForm"), QStringLiteral("Событие / контакт")},
        {QStringLiteral("TDotForm"), QStringLiteral("Документ")},
        {QStringLiteral("TDotSelForm"), QStringLiteral("Выбор документа")},
        {QStringLiteral("TVisForm"), QStringLiteral("Запись на прием")}};
    return titles;
}
} // namespace

TRecordOpener RegisterRecordOpener(const QString& formName, TRecordOpener opener)
{
    // operator[] adds an empty entry for a new name, so the first registration returns an empty
    // opener. A caller can register the returned value again to restore the earlier state.
    TRecordOpener previous = Openers()[formName];
    Openers()[formName] = std::move(opener);
    return previous;
}

bool HasRecordOpener(const QString& formName)
{
    const auto it = Openers().find(formName);
    // An entry can hold an empty function after a removal, so finding the name is not enough.
    return it != Openers().end() && it->second;
}

QString RecordWindowTitle(const QString& formName)
{
    const auto title = WindowTitles().find(formName);
    // A name without a title comes back unchanged, as "TVibForm" does.
    return title != WindowTitles().end() ? title->second : formName;
}

bool OpenRecordWindow(const QString& formName, double key)
{
    const auto it = Openers().find(formName);
    if (it == Openers().end() || !it->second) {
        ShowMessage(QStringLiteral("Окно \"") + RecordWindowTitle(formName) +
                    QStringLiteral("\" в этой версии программы еще недоступно."));
        return false;
    }
    return it->second(key);
}

void RegisterClientModule(std::function<bool()> exists, std::function<void()> create)
{
    ClientModuleExistsCheck = std::move(exists);
    ClientModuleCreate = std::move(create);
}

bool ClientModuleExists()
{
    // Calling an empty std::function throws, so the check is tested first.
    return ClientModuleExistsCheck && ClientModuleExistsCheck();
}

bool EnsureClientModule()
{
    if (ClientModuleExists())
        return true;
    if (!ClientModuleCreate)
        return false;
    ClientModuleCreate();
    // The check is asked again because the creation may not succeed; with no check registered,
    // having called the creator counts as success.
    return !ClientModuleExistsCheck || ClientModuleExists();
}

QString ClientsListClosedText()
{
    return QStringLiteral("Для работы этой функции список клиентов должен быть активирован. Просто "
                          "откройте список клиентов и снова вернитесь в эту форму для продолжения "
                          "работы.");
}

QString ContactWindowOf(int visTypeNo)
{
    switch (visTypeNo) {
    case 100:
        return QStringLiteral("TVisForm");
    case 104:
        return QStringLiteral("TVibForm");
    case 105:
        return QStringLiteral("TVihForm");
    default:
        return QStringLiteral("TContactForm");
    }
}
