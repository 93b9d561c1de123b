#pragma once
// The pictures of the save rows: the expand and collapse boxes and the placeholders for
// a row without a background and a save without a readable icon, drawn here (the boxes
// and the background stand in for the program's own pictures when those are missing);
// and the save's own icon and background, loaded away from the window's thread (they
// may lie on a slow stick).

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <QHash>
#include <memory>
#include <vector>

namespace korvi {

class JobRunner;

namespace save_pictures {

// The box of a game row: a minus while `expanded`, else a plus.
QPixmap ExpandBox(bool expanded, int size);
// What a save row shows in place of an icon that is missing or cannot be read.
QPixmap NoIcon(QSize size);
// The background of a row without a picture of its own.
QPixmap NoBackground(QSize size);

} // namespace save_pictures

// The icon and background pictures of one list, loaded by the job runner's pool. A
// request replaces the one before (its results are dropped); `loaded` is emitted on the
// window's thread when the pictures of the latest request are in.
class SavePictureLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString path;
        QSize size; // scaled to fit this size; an empty size keeps the picture's own
        // The file is the one of the path's folder whose name matches in any case.
        bool anyCase = false;
    };

    explicit SavePictureLoader(QObject* parent = nullptr);
    ~SavePictureLoader() override;

    // The runner that reads the pictures; set before the first load.
    void setJobs(JobRunner& jobs) { jobs_ = &jobs; }
    void load(std::vector<Request> requests);
    // The picture loaded for `path`; null while loading, or when it could not be read.
    QPixmap picture(const QString& path) const;
    bool pending() const { return pending_; }

signals:
    void loaded();

private:
    void take(int generation, std::shared_ptr<std::vector<std::pair<QString, QImage>>> images);

    JobRunner* jobs_ = nullptr;
    QHash<QString, QPixmap> pictures_;
    int generation_ = 0;
    bool pending_ = false;
};

} // namespace korvi
