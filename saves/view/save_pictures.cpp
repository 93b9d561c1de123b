#include "saves/view/save_pictures.h"

#include "core/library/jobs.h"
#include "platform/device_path.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <filesystem>
#include <optional>

namespace korvi {

namespace save_pictures {

QPixmap ExpandBox(bool expanded, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(0, 0, size - 1, size - 1);
    p.setPen(QPen(Qt::black, qMax(1, size / 8)));
    // The frame is drawn to size-1 so its one-pixel pen stays inside; the bars keep a quarter
    // margin, e.g. size 16 gives m 4, c 8, bars from 4 to 11 and a 2-pixel pen.
    const int m = size / 4, c = size / 2;
    p.drawLine(m, c, size - 1 - m, c);
    // Only a collapsed box gets the upright bar, making a plus.
    if (!expanded)
        p.drawLine(c, m, c, size - 1 - m);
    return pm;
}

QPixmap NoIcon(QSize size)
{
    // expandedTo keeps at least 1x1, so an empty size still gives a pixmap to paint on.
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    pm.fill(QColor(40, 40, 48));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 120), 2));
    const QRectF r = QRectF(pm.rect()).adjusted(2, 2, -2, -2);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.topRight());
    return pm;
}

QPixmap NoBackground(QSize size)
{
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), pm.height());
    g.setColorAt(0, QColor(10, 12, 28));
    g.setColorAt(1, QColor(34, 38, 70));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace save_pictures

namespace {

using Loaded = std::vector<std::pair<QString, QImage>>;

QImage ReadPicture(const SavePictureLoader::Request& r)
{
    QString path = r.path;
    // With anyCase the file name is matched in any case within its folder; no match gives a null
    // image, which take skips like an unreadable one.
    if (r.anyCase) {
        const std::filesystem::path nominal = r.path.toStdString();
        const std::optional<std::filesystem::path> found = platform::FindEntryNoCase(
            nominal.parent_path(), nominal.filename().string(), platform::EntryKind::File);
        if (!found)
            return {};
        path = QString::fromStdString(found->string());
    }
    QImageReader reader(path);
    QImage image = reader.read();
    // An empty target size keeps the picture as read; otherwise it fits inside r.size with its
    // aspect kept, e.g. 160x80 into 80x44 becomes 80x40.
    if (image.isNull() || r.size.isEmpty())
        return image;
    return image.scaled(r.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

SavePictureLoader::SavePictureLoader(QObject* parent) : QObject(parent) {}

SavePictureLoader::~SavePictureLoader() = default;

void SavePictureLoader::load(std::vector<Request> requests)
{
    // A new generation per load lets take drop results of an earlier load that arrive later.
    const int generation = ++generation_;
    pictures_.clear();
    // An empty request list, like a missing runner, emits loaded at once so whoever waits for it
    // still gets the signal.
    pending_ = !requests.empty();
    if (!pending_) {
        emit loaded();
        return;
    }
    if (!jobs_) { // no runner to read them: the rows show no pictures
        pending_ = false;
        emit loaded();
        return;
    }
    // The wanted hook reports false once the loader has been destroyed.
    QPointer<SavePictureLoader> self(this);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    jobs_->submitFor<std::shared_ptr<Loaded>>(
        JobRunner::kPool,
        [requests = std::move(requests)](JobContext&) {
            auto images = std::make_shared<Loaded>();
            for (const Request& r : requests)
                images->emplace_back(r.path, ReadPicture(r));
            return images;
        },
        [self, generation](std::shared_ptr<Loaded> images) { self->take(generation, images); },
        std::move(hooks));
}

QPixmap SavePictureLoader::picture(const QString& path) const
{
    return pictures_.value(path);
}

void SavePictureLoader::take(int generation, std::shared_ptr<Loaded> images)
{
    // Results of an older load return without touching pending_ or emitting, since those belong to
    // the newer load.
    if (generation != generation_)
        return;
    for (auto& [path, image] : *images) {
        // An unreadable picture leaves no entry, so picture() gives a null pixmap for it.
        if (!image.isNull())
            pictures_[path] = QPixmap::fromImage(image);
    }
    pending_ = false;
    emit loaded();
}

} // namespace korvi
