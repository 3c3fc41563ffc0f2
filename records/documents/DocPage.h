#pragma once

// The client card's page "Документы" (PerDocTS): the documents (not templates) of the client, with
// the body of the current one; new, open, delete, attach an existing document and detach.

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QTextEdit;
class TQuery;
class TQueryModel;

class TPerDocPage : public QWidget
{
    Q_OBJECT
public:
    // Nothing is written when `writable` is false (a read-only user, a system person).
    TPerDocPage(double perNo, bool writable, QWidget* parent = nullptr);
    ~TPerDocPage() override;

    void InitRefreshDots();
    bool InsDotBtnClick();
    bool UpdDotBtnClick();
    bool DelDotBtnClick();
    bool AddDotBtnClick();
    bool RemDotBtnClick();

    TQuery& TabDotQuery() { return *FTabDotQuery; }

    QLabel* DotsP;
    QTableView* DotG;
    QTextEdit* DotTextE;
    QPushButton* InsDotBtn;
    QPushButton* UpdDotBtn;
    QPushButton* DelDotBtn;
    QPushButton* AddDotBtn;
    QPushButton* RemDotBtn;
    QPushButton* RefreshBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CanWrite();
    double CurrentKey();
    QString CurrentName();
    void ShowBody();

    double FPerNo;
    bool FWritable;
    std::unique_ptr<TQuery> FTabDotQuery;
    TQueryModel* FModel;
    QString FSort = QStringLiteral("DOT_DATE");
    QString FDirection;
};

// Registers the page with the client card.
void RegisterClientDocumentsPage();
