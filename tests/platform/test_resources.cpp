/*
 * Checks the pictures, the cursor and the version strings that the platform layer hands out. Qt
 * Test runs each private slot as a test of its own; a slot ending in _data runs first and fills
 * the table from which its partner fetches one row per run. The picture tests render to a QImage
 * and judge it by size, by the number of drawn pixels or by comparison with other pictures, so no
 * reference images are needed. The tests share only the constant id list and the pixel counter,
 * and can run in any order.
 */
#include <QImage>
#include <QtTest>

#include "platform/resources.h"
#include "platform/version_info.h"

namespace {

// The tool bar commands that have a picture: the tool bar's buttons, with
// the Week button in its three-column (304) and two-column (305) forms.
const int tool_ids[] = {211, 24333, 24337, 24321, 24322, 24323, 24324, 24351, 24353, 303,
                        304, 305,   306,   301,   302,   309,   307,   308,   501};

// Counts pixels with any alpha above 0, so half-transparent, smoothed edges count as drawn.
int opaque_pixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

}  // namespace

class test_resources : public QObject {
    Q_OBJECT
private slots:
    void tool_pictures_render_at_every_density_data()
    {
        QTest::addColumn<int>("id");
        for (int id : tool_ids)
            QTest::addRow("%d", id) << id;
    }
    void tool_pictures_render_at_every_density()
    {
        QFETCH(int, id);
        QVERIFY(has_tool_icon(id));
        const QIcon icon = tool_icon(id);
        QVERIFY(!icon.isNull());
        for (qreal dpr : {1.0, 2.0}) {
            const QPixmap pm = icon.pixmap(QSize(tool_icon_size, tool_icon_size), dpr);
            // A pixmap's size() is in device pixels, so it must double at density 2.0.
            QCOMPARE(pm.size(), QSize(tool_icon_size, tool_icon_size) * dpr);
            // The drawn area grows with both sides, hence dpr twice: at 2.0 four times as many
            // pixels are required as at 1.0. An empty picture fails at either density.
            QVERIFY(opaque_pixels(pm.toImage()) > tool_icon_size * tool_icon_size * dpr * dpr / 10);
        }
        // Disabled buttons (Undo, Cut, ...) get a picture too.
        QVERIFY(!icon.pixmap(QSize(tool_icon_size, tool_icon_size), QIcon::Disabled).isNull());
    }

    void tool_pictures_are_all_different()
    {
        QList<QImage> images;
        // Filled in the order of tool_ids, so an index into images also finds the id for the
        // failure message. All are rendered at one size and density, as images of different sizes
        // would differ whatever they show.
        for (int id : tool_ids)
            images << tool_icon(id).pixmap(QSize(tool_icon_size, tool_icon_size), 1.0).toImage();
        // Starting j at i + 1 compares each pair once and no picture with itself: 171 pairs for
        // the 19 ids.
        for (int i = 0; i < images.size(); ++i)
            for (int j = i + 1; j < images.size(); ++j)
                QVERIFY2(images[i] != images[j],
                         qPrintable(QStringLiteral("%1 and %2").arg(tool_ids[i]).arg(tool_ids[j])));
    }

    void commands_without_picture_give_none()
    {
        // 1001 has a status picture but must not pass as a tool command; the status test below
        // checks the reverse with 304.
        for (int id : {0, 24331, 24332, 504, 1001, 99999}) {
            QVERIFY(!has_tool_icon(id));
            QVERIFY(tool_icon(id).isNull());
        }
    }

    void status_pictures_are_ten_pixels_at_each_density_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<qreal>("dpr");
        for (int id : {1001, 1002, 1003})
            for (qreal dpr : {1.0, 1.5, 2.0, 3.0})
                QTest::addRow("%d at %g", id, dpr) << id << dpr;
    }
    void status_pictures_are_ten_pixels_at_each_density()
    {
        QFETCH(int, id);
        QFETCH(qreal, dpr);
        const QPixmap pm = status_bitmap(id, dpr);
        QVERIFY(!pm.isNull());
        // Rounded because a density may be fractional: a side of 10 at 1.5 gives 15 device pixels.
        const int device = qRound(status_bitmap_size * dpr);
        QCOMPARE(pm.size(), QSize(device, device));
        QCOMPARE(pm.devicePixelRatio(), dpr);
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(status_bitmap_size, status_bitmap_size));
        const int opaque = opaque_pixels(pm.toImage());
        // Bounded on both sides, so that neither a nearly blank picture nor a solid square without
        // transparent background passes.
        QVERIFY(opaque > device * device / 10 && opaque < device * device);
    }

    void status_pictures_differ_and_unknown_ids_give_none()
    {
        const QImage closed = status_bitmap(status_closed, 1).toImage();
        const QImage high = status_bitmap(status_high, 1).toImage();
        const QImage recurring = status_bitmap(status_recurring, 1).toImage();
        // Being unequal does not carry over from pair to pair, so the third comparison is needed
        // too.
        QVERIFY(closed != high && high != recurring && closed != recurring);
        QVERIFY(status_bitmap(1004, 1).isNull());
        QVERIFY(status_bitmap(304, 1).isNull());
        // A density of 0 must give a null pixmap even for a known id.
        QVERIFY(status_bitmap(1001, 0).isNull());
    }

    void double_click_cursor_points_with_its_tip()
    {
        const QCursor cursor = dblclk_cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        const QPixmap pm = cursor.pixmap();
        QVERIFY(!pm.isNull());
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(32, 32));
        QCOMPARE(cursor.hotSpot(), QPoint(1, 1));
        // The pixel under the hot spot must be drawn, or the click would land beside the visible
        // tip.
        QVERIFY(qAlpha(pm.toImage().pixel(1, 1)) > 0);
    }

    void program_icon_exists()
    {
        const QIcon icon = program_icon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 64}) {
            const QPixmap pm = icon.pixmap(QSize(size, size), 1.0);
            QCOMPARE(pm.size(), QSize(size, size));
            // More than a quarter must be drawn: over 64 of the 256 pixels at size 16.
            QVERIFY(opaque_pixels(pm.toImage()) > size * size / 4);
        }
    }

    void version_information_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("product name") << "ProductName"
                                      << "Dravix";
        QTest::newRow("product version") << "ProductVersion" << QStringLiteral(DRAVIX_PRODUCT_VERSION);
        QTest::newRow("file version") << "FileVersion"
                                      << "1.0";
        QTest::newRow("name in other case") << "productname"
                                            << "Dravix";
        QTest::newRow("no special build") << "SpecialBuild"
                                          << "";
        QTest::newRow("unknown") << "Comments"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        // The part after StringFileInfo names the table, and the last part the value in it.
        QTest::newRow("path") << "\\StringFileInfo\\040904e4\\ProductVersion" << QStringLiteral(DRAVIX_PRODUCT_VERSION);
        QTest::newRow("path, table in capitals") << "\\StringFileInfo\\040904E4\\ProductName"
                                                 << "Dravix";
        QTest::newRow("path of another table") << "\\StringFileInfo\\040704b0\\ProductName"
                                               << "";
        QTest::newRow("broken path") << "\\StringFileInfo\\ProductName"
                                     << "";
    }
    void version_information()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(version_info(key), value);
    }

    void copyright_has_two_lines_and_paths_are_built_as_asked()
    {
        const QStringList lines = version_info(QStringLiteral("LegalCopyright")).split(QLatin1Char('\n'));
        // QCOMPARE leaves the test on a mismatch, so the indexing below is not reached with fewer
        // than two lines.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("Copyright")));
        QVERIFY(!lines[1].isEmpty());
        QCOMPARE(version_value_path(version_translation, QStringLiteral("ProductName")),
                 QStringLiteral("\\StringFileInfo\\040904e4\\ProductName"));
        // Feeding the built path back in shows that the builder and the lookup agree on the
        // format.
        QCOMPARE(version_info(version_value_path(version_translation, QStringLiteral("LegalCopyright"))),
                 version_info(QStringLiteral("LegalCopyright")));
    }
};

// Supplies main() with the application object that pixmaps and icons need. The .moc include has to
// follow because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(test_resources)
#include "test_resources.moc"
