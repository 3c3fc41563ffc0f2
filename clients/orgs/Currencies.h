#pragma once

// The currencies dictionary: the list window "Валюты" and the editor "Валюта". Every amount of
// the system names its currency by CURRENCY_NO; a conversion multiplies by the rate of the source
// currency and divides by the rate of the target one, so a rate is always above zero. Rows below
// 102 are the system's own: 100 the base currency (its rate is fixed), 101 the US dollar; their
// denotations stay and they cannot be deleted.

#include "core/ui/DictForm.h"

#include <QString>

constexpr double BaseCurrencyNo = 100;
constexpr double UsdCurrencyNo = 101;

TDictDef CurrenciesDef();

// The rate typed into the editor: true with the value when it is a number above zero.
bool ParseCurrencyRate(const QString& text, double& rate);

// The list window (slot 8); its delete command is enabled only on rows above 101.
class TCursForm : public TDictForm
{
    Q_OBJECT
public:
    explicit TCursForm(QWidget* parent = nullptr);
    bool DeleteCurrency();
    void UpdateCommands();
};

// The editor, with the system rows' denotation and the base currency's rate locked.
class TCurForm : public TDictEditor
{
    Q_OBJECT
public:
    explicit TCurForm(TQuery& udi, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
