#pragma once

// The tariff picker "Выбор тарифа": the tariffs in force ("+"), by name. PickTariff opens it
// (InstallTariffPicker puts it among the library's pickers); after an accepted showing the
// caller reads TRF_NO and TRF_NAME of the list's current row.

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;

class TTrfSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTrfSelForm(QWidget* parent = nullptr);
    ~TTrfSelForm() override;

    TQuery& TabQuery() const { return *FTabQuery; }
    QTableView* TrfG;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Reopens the list (each activation); OK is enabled only on a row.
    void RefreshList();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* e) override;

private:
    std::unique_ptr<TQuery> FTabQuery;
    TQueryModel* FModel;
};

// Answers the library's tariff picker with TTrfSelForm; every other picker goes to the provider
// installed before. Once per program.
void InstallTariffPicker();
