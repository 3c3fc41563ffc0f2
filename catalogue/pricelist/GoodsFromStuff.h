#pragma once

// Goods of the price list made from materials: for each material an item of kind "Т" named
// "+" and the material's name, with its price in a chosen tariff, a membership in a chosen group
// and a norm of one unit of that material. "Создать товары из материалов" asks for the group and
// the tariff.

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDatabase;

// What the goods are made with. A key of 0 leaves that part out: no membership without a group,
// no price without a tariff (a price row of tariff 0 would belong to no tariff).
struct TGoodsFromStuffOptions
{
    qint64 GroupNo = 0;
    qint64 TariffNo = 0;
    qint64 CurrencyNo = 0; // currency of a price whose material has none (the general one)
};

// Creates the goods in one transaction, in the order of the materials given, and returns the keys
// of the new items. A material that no longer exists is skipped. Refused (EDatabaseError) while
// the user holds the price list's read-only right.
QList<qint64> CreateGoodsFromStuffs(TDatabase& db, const QList<qint64>& stuffs,
                                    const TGoodsFromStuffOptions& options);

class TNewGoodsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewGoodsForm(QWidget* parent = nullptr);
    QCheckBox* GroupChk;
    QLineEdit* GroupE;
    QPushButton* GroupBtn;
    QCheckBox* TariffChk;
    QComboBox* TariffCB;
    QPushButton* OKBtn;
    // The choices handed to the caller: 0 for a box left unticked or nothing chosen.
    qint64 GroupNo() const;
    qint64 TariffNo() const;
    void GroupBtnClick();
    void OKBtnClick();

private:
    qint64 FGroupNo = 0;
};
