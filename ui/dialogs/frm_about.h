#pragma once
// frmAbout, the about box: caption "About Korvi"; two frames without titles,
// the heading "Acknowledgements", four logo pictures with the credits of the libraries
// the program uses, the version label "Version 2.0", the author credit labCreator, five
// separator lines (four of them light grey) and OK.

#include "ui/host/korvi_window.h"

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

namespace korvi {

class LineControl;

class frmAbout : public KorviWindow {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QGroupBox* Frame1() const { return Frame1_; }
    QGroupBox* Frame2() const { return Frame2_; }
    QLabel* labProduct() const { return labProduct_; }
    QLabel* labVersion() const { return labVersion_; }
    QLabel* labCreator() const { return labCreator_; }
    QLabel* labAcknowledgements() const { return labAcknowledgements_; }
    const std::array<QLabel*, 4>& logos() const { return logos_; }
    const std::array<QLabel*, 4>& credits() const { return credits_; }
    const std::array<LineControl*, 5>& lines() const { return lines_; }
    QPushButton* cmdOK() const { return cmdOK_; }

    static constexpr const char* kAuthorCredit = "Korvi is written by the Korvi project team.";
    static constexpr const char* kContactLine =
        "Questions and bug reports: the project's issue tracker.";

private:
    void Form_Load();
    void cmdOK_Click();

    QGroupBox* Frame1_;
    QGroupBox* Frame2_;
    QLabel* imgKorvi_;
    QLabel* labProduct_;
    QLabel* labDescription_;
    QLabel* labVersion_;
    QLabel* labCreator_;
    QLabel* labAcknowledgements_;
    std::array<QLabel*, 4> logos_{};
    std::array<QLabel*, 4> credits_{};
    std::array<LineControl*, 5> lines_{};
    QPushButton* cmdOK_;
};

} // namespace korvi
