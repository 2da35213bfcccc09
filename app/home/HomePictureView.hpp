#pragma once

#include <QWidget>

namespace veltrana::app {

// The Home picture in one of its two places: the hero of the Home page
// (filling its frame 20 px smaller than the widget, corners of 24 px) or the
// file list's lower pane (fitted inside an 8 px padding, corners of 12 px).
// Without a picture the hero shows the airplane symbol over "Veltrana" and
// the pane stays empty.
class HomePictureView : public QWidget {
    Q_OBJECT

public:
    enum class Placement { hero, fileList };

    explicit HomePictureView(Placement placement, QWidget* parent = nullptr);
    bool showsPicture() const;
    // The rectangle the picture is drawn into (empty without a picture).
    QRectF pictureFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Placement placement_;
    QWidget* fallback_ = nullptr;
};

}  // namespace veltrana::app
