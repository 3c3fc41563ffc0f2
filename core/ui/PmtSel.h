#pragma once

// The payment-method picker "Выбор формы оплаты". The caller shows it modally and, after an
// accepted showing, reads PMT_NO and PMT_NAME of TabQuery's current record.

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;

class TPmtSelForm : public QDialog
{
    Q_OBJECT
public:
    // Method 121 is listed only for holders of right 100000, as the rights stand at creation.
    explicit TPmtSelForm(QWidget* parent = nullptr);
    ~TPmtSelForm() override;

    TQuery& TabQuery() const { return *FTabQuery; }

    QTableView* PmtG;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The right that shows payment method 121, and that method.
    static constexpr int AllMethodsRight = 100000;
    static constexpr int RestrictedMethod = 121;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TQuery> FTabQuery;
    TQueryModel* FModel;
};
