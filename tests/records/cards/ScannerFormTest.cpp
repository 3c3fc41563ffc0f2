/*
 * Runs the scanner form against a fake scanner that is installed globally for the test. A click on
 * scan must turn the text fields and the pixel radio button into one settings record, acquire a
 * picture from the listed source and enable OK. Text that isn't a whole number must stop the scan
 * before the scanner is reached.
 */
#include "TestUi.h"

#include "core/ui/Dialogs.h"
#include "pictures/Scanner.h"
#include "records/cards/ScannerForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Records the settings of each scan and gives a small picture.
class TRecordingScanner : public IScanner
{
public:
    // Installs the object as the current scanner and keeps the one it replaces. The destructor
    // puts that one back, so nested instances have to be destroyed in reverse order.
    TRecordingScanner() { FPrevious = SetScanner(this); }
    ~TRecordingScanner() override { SetScanner(FPrevious); }
    QStringList Sources() override { return {QStringLiteral("fake:0")}; }
    QImage Acquire(const QString& source, QString&) override
    {
        Sources_ << source;
        QImage image(8, 8, QImage::Format_RGB888);
        image.fill(Qt::white);
        return image;
    }
    void SetSettings(const TScanSettings& settings) override { Settings.push_back(settings); }
    std::vector<TScanSettings> Settings;
    QStringList Sources_;

private:
    IScanner* FPrevious;
};

TEST(ScannerForm, PassesTheSettingsAndRefusesNonIntegers)
{
    TScriptedDialogs dialogs;
    TRecordingScanner scanner;
    TScannerForm form;
    EXPECT_FALSE(form.OKBtn->isEnabled());
    form.ResolutionE->setText(QStringLiteral("300"));
    form.ContrastE->setText(QStringLiteral("80"));
    form.BrightnessE->setText(QStringLiteral("-10"));
    form.GreyRB->setChecked(true);
    ASSERT_TRUE(form.ScanBtnClick());
    ASSERT_EQ(scanner.Settings.size(), 1u);
    EXPECT_EQ(scanner.Settings[0].Resolution, 300);
    EXPECT_EQ(scanner.Settings[0].Contrast, 80);
    EXPECT_EQ(scanner.Settings[0].Brightness, -10);
    EXPECT_EQ(scanner.Settings[0].PixelType, 1);
    EXPECT_EQ(scanner.Sources_, QStringList{QStringLiteral("fake:0")});
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_FALSE(form.Picture().isNull());

    // The trailing letters make the text a non-integer. The count staying at 1 shows that the
    // refused scan passed on no settings.
    form.ResolutionE->setText(QStringLiteral("200dpi"));
    EXPECT_FALSE(form.ScanBtnClick());
    EXPECT_EQ(scanner.Settings.size(), 1u);
    EXPECT_TRUE(dialogs.ShownTexts().last().contains(QStringLiteral("целыми")));
}

} // namespace
