// What a new card entry says as it opens: its caption names the entry before it has a title, and
// the missing template type is said once.
#include "CardsFixture.h"

#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "records/cards/OrvNote.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Scripted dialogs whose first message lets the window system's own show of the editor through,
// as a real message box's loop does.
class TShowingDialogs : public TScriptedDialogs
{
public:
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        TScriptedDialogs::Message(text, icon);
        if (FSent)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TOrvNoteForm*>(w)) {
                FSent = true;
                QShowEvent shown;
                QCoreApplication::sendEvent(w, &shown);
            }
    }

private:
    bool FSent = false;
};

} // namespace

class NewNoteWordsTest : public TCardsTest
{
};

TEST_P(NewNoteWordsTest, ANewEntrySaysWhatItIsAndAsksForTheTemplateTypeOnce)
{
    TShowingDialogs dialogs;
    TScriptedModalRunner runner;
    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    Udi->NewNoteKind = QStringLiteral("Txt");
    QString caption;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return -1;
        caption = f->windowTitle();
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 0);
    EXPECT_EQ(caption, QStringLiteral("Запись в карте - Смирнов Иван"));
    EXPECT_EQ(dialogs.ShownTexts().filter(QStringLiteral("Тип шаблона")).size(), 1)
        << dialogs.ShownTexts().join(u'|').toStdString();
}

KV_INSTANTIATE_ENGINES(NewNoteWordsTest);
