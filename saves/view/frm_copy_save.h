#pragma once
// frmCopySave, the progress window of a save copy: caption "Copy Save", the frame
// "Copy Save" with "Copying:", the save's title and detail, and the bar "Total
// Progress" that counts the save's files. One per save-data manager, shown and hidden,
// never destroyed while the manager lives; a close request is refused while a copy
// runs.

#include <QWidget>

#include <cstdint>

class QGroupBox;
class QLabel;
class QProgressBar;

namespace korvi {

class ElidedLabel;

class frmCopySave : public QWidget {
    Q_OBJECT
public:
    explicit frmCopySave(QWidget* parent = nullptr);

    QGroupBox* Frame1() const { return Frame1_; }
    QLabel* Label3() const { return Label3_; }
    ElidedLabel* labFile() const { return labFile_; }
    QLabel* labSubFile() const { return labSubFile_; }
    QLabel* Label2() const { return Label2_; }
    QProgressBar* pgbCurr() const { return pgbCurr_; }

    // Shown for a copy, centred on the window of its parent: the bar empty, the save's
    // title and detail in place.
    void start(const QString& title, const QString& detail);
    void setRange(std::uint64_t maximum);
    void setValue(std::uint64_t value);
    // Hidden at the end of the copy.
    void done();
    bool copying() const { return copying_; }

signals:
    // The window was closed while it copies: the copy should stop (the window stays
    // until the copy has ended).
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* Frame1_;
    QLabel* Label3_;
    ElidedLabel* labFile_;
    QLabel* labSubFile_;
    QLabel* Label2_;
    QProgressBar* pgbCurr_;
    std::uint64_t maximum_ = 0;
    bool copying_ = false;
};

} // namespace korvi
