// The rows and cells of the five message list windows over the fixture queue, and their orders.
#include "queue_fixture.h"

#include "tests/support/lib/order_names.h"

#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/views/sort_orders.h"
#include "twp/views/view_rows.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <gtest/gtest.h>

using namespace views;
using viewstest::kMark;

namespace {

QStringList shown_row(const core::TableModel& m, int row)
{
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c)
        cells << m.index(row, c).data().toString();
    return cells;
}

std::unique_ptr<core::TableModel> open_view(platform::db::Database& db, ViewKind kind, int page = 64,
                                            std::optional<core::SortKeys> keys = std::nullopt)
{
    auto m = std::make_unique<core::TableModel>([&db]() -> platform::db::Database& { return db; },
                                                view_query(kind, kMark));
    m->set_page_size(page, page);
    m->set_sort_keys(keys.value_or(default_keys(kind)));
    m->open();
    return m;
}

QString d(const char* stored) { return date_text(QString::fromLatin1(stored)); }
QString n(const char* stored) { return day_number_text(QString::fromLatin1(stored)); }

}  // namespace

TEST(ViewCells, DatesAndNumbersAndTexts)
{
    // Day numbers are counted from 30 December 1899; the time is the fraction.
    const QString point = QLocale::system().decimalPoint();
    EXPECT_EQ(day_number_text(QStringLiteral("1899-12-30 00:00:00")), "0");
    EXPECT_EQ(day_number_text(QStringLiteral("2024-01-09 12:00:00")), "45300" + point + "5");
    EXPECT_EQ(day_number_text(QStringLiteral("2024-01-10 06:00:00")), "45301" + point + "25");
    EXPECT_EQ(day_number_text(QVariant()), "0");
    EXPECT_EQ(date_text(QVariant()), "");
    // The date alone at midnight; with a time otherwise.
    EXPECT_EQ(date_text(QStringLiteral("2024-01-11 00:00:00")),
              QLocale::system().toString(QDate(2024, 1, 11), QLocale::ShortFormat));
    EXPECT_TRUE(date_text(QStringLiteral("2024-01-11 13:05:09")).contains("05:09"));

    EXPECT_EQ(clean_message("a\tb\r\nc\rd\ne"), "a b  c d e");  // a CR LF pair gives two blanks
    EXPECT_EQ(status_word(true, true, false), "Failed");
    EXPECT_EQ(status_word(true, false, false), "Successful");
    EXPECT_EQ(status_word(false, true, true), "Pending");  // error without sent counts by scheduled
    EXPECT_EQ(status_word(false, true, false), "Scheduled");
}

TEST(ViewRows, EachQueueViewShowsItsStateOfThisRun)
{
    viewstest::QueueFixture fx;
    struct Case {
        ViewKind kind;
        std::vector<QStringList> rows;  // in the view's default order
    };
    const std::vector<Case> cases = {
        // Waiting rows of any run; a short name gone from the directory shows as it is, no pin.
        {ViewKind::Scheduled,
         {{"1", d("2024-01-10 12:00:00"), "Alice Smith", "Backup at noon", n("2024-01-10 12:00:00")},
          {"7", d("2024-01-11 00:00:00"), "gone", "Nobody reads this", n("2024-01-11 00:00:00")}}},
        // The directory's name found case-blind; a group's own row shows the group's name; the
        // text's tab and line break become blanks.
        {ViewKind::Pending,
         {{"8", d("2024-01-10 07:00:00"), "On Call Team", "line one  line two", n("2024-01-10 07:00:00")},
          {"2", d("2024-01-09 08:30:00"), "Bob Jones", "Disk full", n("2024-01-09 08:30:00")}}},
        {ViewKind::Sent, {{"3", d("2024-01-08 10:01:05"), "Alice Smith", "Deploy done", n("2024-01-08 10:01:05")}}},
        // An ad-hoc recipient: the full name, ":" and the address typed at send time.
        {ViewKind::Bad,
         {{"4", d("2024-01-10 09:15:00"), "Pager Desk:5551234", "Router down", n("2024-01-10 09:15:00")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(view_spec(c.kind).name);
        auto m = open_view(fx.db(), c.kind);
        std::vector<QStringList> got;
        for (int r = 0; r < m->rowCount(); ++r)
            got.push_back(shown_row(*m, r));
        // Pending is ordered by requested time: 8 (07:00 on the 10th) after 2 (the 9th).
        std::vector<QStringList> want = c.rows;
        if (c.kind == ViewKind::Pending)
            std::swap(want[0], want[1]);
        EXPECT_EQ(got, want);
    }
}

TEST(ViewRows, HistoryShowsEveryRowWithStatusAndPin)
{
    viewstest::QueueFixture fx;
    auto m = open_view(fx.db(), ViewKind::History);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    m->fetch_all();
    ASSERT_EQ(m->rowCount(), 9);
    const std::vector<QStringList> want = {
        {"9", d("2023-11-01 01:02:03"), d("2023-11-01 01:05:00"), "Failed", "Alice Smith", "ops", "Ancient failure",
         n("2023-11-01 01:02:03"), n("2023-11-01 01:05:00")},
        {"5", d("2023-12-24 18:00:00"), d("2023-12-24 18:00:30"), "Successful", "Bob Jones", "ops", "Old news",
         n("2023-12-24 18:00:00"), n("2023-12-24 18:00:30")},
        {"3", d("2024-01-08 10:00:00"), d("2024-01-08 10:01:05"), "Successful", "Alice Smith", "PageCo", "Deploy done",
         n("2024-01-08 10:00:00"), n("2024-01-08 10:01:05")},
        {"2", d("2024-01-09 08:30:00"), "", "Pending", "Bob Jones", "mon", "Disk full", n("2024-01-09 08:30:00"), "0"},
        {"8", d("2024-01-10 07:00:00"), "", "Pending", "On Call Team", "ops", "line one  line two",
         n("2024-01-10 07:00:00"), "0"},
        // Rows to the screen are part of the history.
        {"6", d("2024-01-10 08:00:00"), "", "Pending", "twpscreen", "ops", "Shown on screen", n("2024-01-10 08:00:00"),
         "0"},
        {"4", d("2024-01-10 09:15:00"), d("2024-01-10 09:20:00"), "Failed", "Pager Desk:5551234", "mon", "Router down",
         n("2024-01-10 09:15:00"), n("2024-01-10 09:20:00")},
        // Every row with a pin shows it, ad hoc or not; so does a name not in the directory.
        {"1", d("2024-01-10 12:00:00"), "", "Scheduled", "Alice Smith:555", "ops", "Backup at noon",
         n("2024-01-10 12:00:00"), "0"},
        {"7", d("2024-01-11 00:00:00"), "", "Scheduled", "gone:x1", "ops", "Nobody reads this",
         n("2024-01-11 00:00:00"), "0"},
    };
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_EQ(shown_row(*m, r), want[size_t(r)]) << "row " << r;
}

TEST(SortOrders, NamesKeysAndTheClickRule)
{
    EXPECT_EQ(twtest::order_names_by_clicks(ViewKind::Bad),
              QStringList({"SortBySentAscending", "SortBySentDescending", "SortByToAscending", "SortByToDescending",
                           "SortByMessageAscending", "SortByMessageDescending"}));
    EXPECT_EQ(twtest::order_names_by_clicks(ViewKind::Scheduled).first(), "SortByRequestedAscending");
    EXPECT_EQ(twtest::order_names_by_clicks(ViewKind::History).size(), 12);

    // A window knows only its own names, compared exactly.
    EXPECT_FALSE(find_sort_order(ViewKind::Pending, "SortBySentAscending"));
    EXPECT_FALSE(find_sort_order(ViewKind::Bad, "SortByStatusAscending"));
    EXPECT_FALSE(find_sort_order(ViewKind::Bad, "sortbytoascending"));
    const auto bad_date = find_sort_order(ViewKind::Bad, "SortBySentDescending");
    ASSERT_TRUE(bad_date);
    EXPECT_EQ(bad_date->header_column, kQueueDate);
    EXPECT_EQ(bad_date->keys, (core::SortKeys{{kQueueFloat, Qt::DescendingOrder, core::SortKind::Date}}));
    const auto msg = find_sort_order(ViewKind::History, "SortByMessageDescending");
    ASSERT_TRUE(msg);
    std::vector<int> cols;
    for (const auto& k : msg->keys) {
        cols.push_back(k.column);
        EXPECT_EQ(k.order, Qt::DescendingOrder);  // all six run one way
    }
    EXPECT_EQ(cols,
              (std::vector<int>{kHistMessage, kHistRequestedFloat, kHistSentFloat, kHistTo, kHistStatus, kHistFrom}));

    struct Click {
        ViewKind kind;
        int column;
        const char* stored;
        const char* want;
    };
    const Click clicks[] = {
        {ViewKind::Pending, kQueueTo, "", "SortByToAscending"},
        {ViewKind::Pending, kQueueTo, "SortByToAscending", "SortByToDescending"},
        {ViewKind::Pending, kQueueTo, "SortByToDescending", "SortByToAscending"},
        {ViewKind::Pending, kQueueMessage, "SortByToDescending", "SortByMessageAscending"},
        {ViewKind::Pending, kQueueTo, "sortbytoascending", "SortByToAscending"},  // another case: not its name
        {ViewKind::Bad, kQueueDate, "SortBySentAscending", "SortBySentDescending"},
        {ViewKind::Scheduled, kQueueDate, "", "SortByRequestedAscending"},
        {ViewKind::Pending, kQueueId, "", ""},
        {ViewKind::Pending, kQueueFloat, "", ""},
        {ViewKind::History, kHistStatus, "SortByStatusAscending", "SortByStatusDescending"},
        {ViewKind::History, kHistFrom, "", "SortByFromAscending"},
        {ViewKind::History, kHistSentFloat, "", ""},
        {ViewKind::History, -1, "", ""},
    };
    for (const Click& c : clicks)
        EXPECT_EQ(click_order(c.kind, c.column, QString::fromLatin1(c.stored)), QString::fromLatin1(c.want))
            << view_spec(c.kind).name << " column " << c.column << " after " << c.stored;
}

TEST(SortOrders, QueryAndMemoryGiveOneOrderForEveryName)
{
    // A model read page by page is ordered by the query; one holding every row by the proxy. Both
    // follow the order's keys, so every name gives the same rows in the same order either way.
    viewstest::QueueFixture fx;
    for (ViewKind kind : kAllViews) {
        for (const QString& name : twtest::order_names_by_clicks(kind)) {
            SCOPED_TRACE((QLatin1String(view_spec(kind).name) + ' ' + name).toStdString());
            const NamedOrder order = *find_sort_order(kind, name);

            auto paged = open_view(fx.db(), kind, 1, order.keys);
            paged->fetch_all();
            QStringList by_query;
            for (int r = 0; r < paged->rowCount(); ++r)
                by_query << paged->index(r, 0).data().toString();

            auto whole = open_view(fx.db(), kind);
            whole->fetch_all();
            core::SortProxy proxy;
            proxy.setSourceModel(whole.get());
            proxy.sort_by(order.keys);
            ASSERT_TRUE(proxy.sorts_in_memory());
            QStringList in_memory;
            for (int r = 0; r < proxy.rowCount(); ++r)
                in_memory << proxy.index(r, 0).data().toString();
            EXPECT_EQ(by_query, in_memory);
        }
    }
}

TEST(SortOrders, DatesAreChronologicalAndStatusGroupsByRequestedTime)
{
    viewstest::QueueFixture fx;
    auto ids = [&](ViewKind kind, const char* name) {
        auto m = open_view(fx.db(), kind, 1, find_sort_order(kind, QString::fromLatin1(name))->keys);
        m->fetch_all();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    };
    // 9 January before 10 January, whatever the date texts compare as.
    EXPECT_EQ(ids(ViewKind::Pending, "SortByRequestedAscending"), QStringList({"2", "8"}));
    EXPECT_EQ(ids(ViewKind::Pending, "SortByRequestedDescending"), QStringList({"8", "2"}));
    EXPECT_EQ(ids(ViewKind::History, "SortByStatusAscending"),
              QStringList({"9", "4", "2", "8", "6", "1", "7", "5", "3"}));
    // Descending reverses the groups and, within one, puts the newest requested first.
    EXPECT_EQ(ids(ViewKind::History, "SortByStatusDescending"),
              QStringList({"3", "5", "7", "1", "6", "8", "2", "4", "9"}));
    // Unsent rows (no sent time) come first by sent time, then by requested time.
    EXPECT_EQ(ids(ViewKind::History, "SortBySentAscending"),
              QStringList({"2", "8", "6", "1", "7", "9", "5", "3", "4"}));
}
