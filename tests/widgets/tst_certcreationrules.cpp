// The certificate creation settings (group "CertificateCreationWizard" of the application's own
// configuration) and the expiration-date rules built on them, over a fixed "today".

#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/widgets/expiration.h>
#include <Vemo/widgets/expiration_p.h>
#include <Vemo/widgets/openpgpcertificatecreationconfig.h>

#include <QApplication>
#include <QLocale>
#include <QTest>

using namespace Vemo;
using Vemo::Expiration::ExpirationOnUnlimitedValidity;

namespace {

// Name of the settings group under test. cleanup() deletes it after every test function and every
// data row, so each one starts from the defaults that settingsDefaults checks.
const QString group = QStringLiteral("CertificateCreationWizard");

// One row's three validity settings. The defaults -1, 1 and -1 equal the values read from an empty
// group, so Validity {} stands for unconfigured settings.
struct Validity
{
    // Proposed validity period in days. In the rows, -1 proposes three years ahead, a value above
    // the maximum is cut to it, a value below the minimum is raised to it, and 0 proposes no
    // expiration only under KeepUnlimited.
    int days = -1;
    // Earliest expiration in days from today. The rows show that 0 and negative values count as 1,
    // so today itself is never allowed.
    int min = 1;
    // Latest expiration in days from today. With -1 the range has no maximum, but 2106-02-05 still
    // caps it. With 0 the range shrinks to tomorrow alone.
    int max = -1;
};

} // namespace

// Lets Validity serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(Validity)

class CertCreationRulesTest : public QObject
{
    Q_OBJECT

    // Held for the whole run, so that every settings object shares it and sees writes at once.
    TvSharedConfigPtr config;

    // Builds a new group view on the shared config for each call, so writes through it reach the
    // same storage that the code under test reads.
    TvConfigGroup settings() const { return TvConfigGroup(config, group); }

    // Writes all three keys, the defaults included, so that a row states its whole validity setup
    // and does not depend on what is already stored.
    void writeValidity(const Validity &v)
    {
        TvConfigGroup g = settings();
        g.writeEntry("ValidityPeriodInDays", v.days);
        g.writeEntry("ValidityPeriodInDaysMin", v.min);
        g.writeEntry("ValidityPeriodInDaysMax", v.max);
    }

private Q_SLOTS:
    // US English fixes the M/D/YYYY date format that the expected labels and hints use, for
    // example 6/11/2024 for the day after 2024-06-10.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        config = TvSharedConfig::openConfig();
    }

    void cleanup()
    {
        config->deleteGroup(group);
        Testing::setExpirationToday(QDate());
    }

    // Compares the item names in order, so adding, removing or reordering a settings item makes
    // this fail.
    void settingsDefaults()
    {
        const OpenPGPCertificateCreationConfig c;
        QCOMPARE(c.currentGroup(), group);
        QStringList names;
        for (const TvConfigSkeletonItem *item : c.items()) {
            names.append(item->name());
        }
        QCOMPARE(names,
            QStringList({QStringLiteral("requiredFields"), QStringLiteral("cnPlaceholder"), QStringLiteral("prefillCN"),
                QStringLiteral("emailPlaceholder"), QStringLiteral("emailHint"), QStringLiteral("emailLabel"),
                QStringLiteral("prefillEmail"), QStringLiteral("emailRegex"), QStringLiteral("email"),
                QStringLiteral("namePlaceholder"), QStringLiteral("nameRegex"), QStringLiteral("nameHint"),
                QStringLiteral("nameLabel"), QStringLiteral("prefillName"), QStringLiteral("name"),
                QStringLiteral("ValidityPeriodInDays"), QStringLiteral("ValidityPeriodInDaysMin"),
                QStringLiteral("ValidityPeriodInDaysMax"), QStringLiteral("HideAdvanced"),
                QStringLiteral("WithPassphrase")}));
        QCOMPARE(c.requiredFields(), QStringList());
        QCOMPARE(c.emailHint(), QString());
        QCOMPARE(c.nameRegex(), QString());
        QVERIFY(c.prefillCN() && c.prefillEmail() && c.prefillName());
        QCOMPARE(c.validityPeriodInDays(), -1);
        QCOMPARE(c.validityPeriodInDaysMin(), 1);
        QCOMPARE(c.validityPeriodInDaysMax(), -1);
        QVERIFY(!c.hideAdvanced());
        QVERIFY(!c.withPassphrase());
        QVERIFY(!c.isImmutable(QStringLiteral("WithPassphrase")));
    }

    // Each object reads the configuration when it is built: a later write reaches the next one.
    void settingsReadAfresh()
    {
        const OpenPGPCertificateCreationConfig before;
        TvConfigGroup g = settings();
        // The keys written here differ from the item names read back below. OpenPGPAttributeOrder
        // feeds requiredFields, NAME_label feeds nameLabel, EMAIL_regex feeds emailRegex and
        // CN_prefill feeds prefillCN.
        g.writeEntry("OpenPGPAttributeOrder", QStringList({QStringLiteral("NAME!"), QStringLiteral("EMAIL")}));
        g.writeEntry("NAME_label", QStringLiteral("Full name"));
        g.writeEntry("EMAIL_regex", QStringLiteral(".*@example\\.com"));
        g.writeEntry("CN_prefill", false);
        g.writeEntry("ValidityPeriodInDaysMax", 365);
        g.writeEntry("WithPassphrase", true);
        const OpenPGPCertificateCreationConfig after;
        // before was built before the writes and still holds the defaults.
        QCOMPARE(before.nameLabel(), QString());
        QCOMPARE(before.validityPeriodInDaysMax(), -1);
        QCOMPARE(after.requiredFields(), QStringList({QStringLiteral("NAME!"), QStringLiteral("EMAIL")}));
        QCOMPARE(after.nameLabel(), QStringLiteral("Full name"));
        QCOMPARE(after.emailRegex(), QStringLiteral(".*@example\\.com"));
        QVERIFY(!after.prefillCN());
        QCOMPARE(after.validityPeriodInDaysMax(), 365);
        QVERIFY(after.withPassphrase());
    }

    void rules_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<Validity>("validity");
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("maximum");
        QTest::addColumn<QDate>("defaultDate");
        QTest::addColumn<QDate>("keepUnlimitedDate");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");

        // The fixed "today" for most rows. Dates in the rows are derived from it, so
        // day.addDays(365) is 2025-06-10.
        const QDate day(2024, 6, 10);
        // The latest date that can ever be chosen. It appears in labels and hints even when
        // range.maximum stays invalid because no maximum is set.
        const QDate limit(2106, 2, 5);
        const QString unboundedLabel = QStringLiteral("Valid until (between 6/11/2024 and 2/5/2106):");
        const QString unboundedHint = QStringLiteral("Enter a date between 6/11/2024 and 2/5/2106.");
        // Minimum is tomorrow and there is no maximum. Both proposals are three years ahead,
        // 2027-06-10.
        QTest::newRow("defaults") << day << Validity {} << day.addDays(1) << QDate() << QDate(2027, 6, 10)
                                  << QDate(2027, 6, 10) << unboundedLabel << unboundedHint;
        QTest::newRow("minimum 0 counts as 1")
            << day << Validity {-1, 0, -1} << day.addDays(1) << QDate() << QDate(2027, 6, 10) << QDate(2027, 6, 10)
            << unboundedLabel << unboundedHint;
        QTest::newRow("negative minimum counts as 1")
            << day << Validity {-1, -20, -1} << day.addDays(1) << QDate() << QDate(2027, 6, 10) << QDate(2027, 6, 10)
            << unboundedLabel << unboundedHint;
        // Maximum 0 shrinks the range to tomorrow only. The label then shows one date, and the
        // hint says the date is fixed.
        QTest::newRow("maximum 0: one day")
            << day << Validity {-1, 1, 0} << day.addDays(1) << day.addDays(1) << day.addDays(1) << day.addDays(1)
            << QStringLiteral("Valid until (6/11/2024):") << QStringLiteral("The date cannot be changed.");
        // A maximum of 10 below a minimum of 30 is raised to the minimum, so all four dates are
        // day+30, which is 7/10/2024.
        QTest::newRow("maximum below minimum")
            << day << Validity {-1, 30, 10} << day.addDays(30) << day.addDays(30) << day.addDays(30) << day.addDays(30)
            << QStringLiteral("Valid until (7/10/2024):") << QStringLiteral("The date cannot be changed.");
        QTest::newRow("bounded range") << day << Validity {-1, 7, 365} << day.addDays(7) << day.addDays(365)
                                       << day.addDays(365) << day.addDays(365)
                                       << QStringLiteral("Valid until (between 6/17/2024 and 6/10/2025):")
                                       << QStringLiteral("Enter a date between 6/17/2024 and 6/10/2025.");
        // A period of 400 days is cut to the maximum of 365.
        QTest::newRow("period beyond maximum")
            << day << Validity {400, 1, 365} << day.addDays(1) << day.addDays(365) << day.addDays(365)
            << day.addDays(365) << QStringLiteral("Valid until (between 6/11/2024 and 6/10/2025):")
            << QStringLiteral("Enter a date between 6/11/2024 and 6/10/2025.");
        // A period of 5 days is raised to the minimum of 30, while the maximum shown stays at the
        // limit.
        QTest::newRow("period below minimum")
            << day << Validity {5, 30, -1} << day.addDays(30) << QDate() << day.addDays(30) << day.addDays(30)
            << QStringLiteral("Valid until (between 7/10/2024 and 2/5/2106):")
            << QStringLiteral("Enter a date between 7/10/2024 and 2/5/2106.");
        // A 0-day period without a maximum proposes no expiration (an invalid date) only under
        // KeepUnlimited. InternalDefault still proposes three years.
        QTest::newRow("period of 0 days") << day << Validity {0, 1, -1} << day.addDays(1) << QDate()
                                          << QDate(2027, 6, 10) << QDate() << unboundedLabel << unboundedHint;
        // With a maximum, the 0-day period gives the maximum day+365 under InternalDefault and the
        // minimum day+1 under KeepUnlimited.
        QTest::newRow("period of 0 days, bounded")
            << day << Validity {0, 1, 365} << day.addDays(1) << day.addDays(365) << day.addDays(365) << day.addDays(1)
            << QStringLiteral("Valid until (between 6/11/2024 and 6/10/2025):")
            << QStringLiteral("Enter a date between 6/11/2024 and 6/10/2025.");
        // A minimum of 40000 days lies past the limit and is clamped to it. Without a maximum, the
        // label still uses the "between" form with the same date twice.
        QTest::newRow("minimum beyond the limit, unbounded")
            << day << Validity {-1, 40000, -1} << limit << QDate() << limit << limit
            << QStringLiteral("Valid until (between 2/5/2106 and 2/5/2106):")
            << QStringLiteral("Enter a date between 2/5/2106 and 2/5/2106.");
        // When the maximum of 50000 is clamped as well, the range collapses to the limit and the
        // single-date wording is used.
        QTest::newRow("minimum beyond the limit, bounded")
            << day << Validity {-1, 40000, 50000} << limit << limit << limit << limit
            << QStringLiteral("Valid until (2/5/2106):") << QStringLiteral("The date cannot be changed.");
        // Three years from 2024-02-29 is 2027-02-28, since 2027 has no February 29.
        QTest::newRow("today is a leap day")
            << QDate(2024, 2, 29) << Validity {} << QDate(2024, 3, 1) << QDate() << QDate(2027, 2, 28)
            << QDate(2027, 2, 28) << QStringLiteral("Valid until (between 3/1/2024 and 2/5/2106):")
            << QStringLiteral("Enter a date between 3/1/2024 and 2/5/2106.");
        // The 365-day period is cut to the maximum of 1 day, which here lands on the leap day
        // 2024-02-29.
        QTest::newRow("tomorrow is a leap day")
            << QDate(2024, 2, 28) << Validity {365, 1, 1} << QDate(2024, 2, 29) << QDate(2024, 2, 29)
            << QDate(2024, 2, 29) << QDate(2024, 2, 29) << QStringLiteral("Valid until (2/29/2024):")
            << QStringLiteral("The date cannot be changed.");
        // Three years from 2103-03-01 would be 2106-03-01, past the limit, so the proposal is
        // clamped to 2106-02-05.
        QTest::newRow("three years end on the limit")
            << QDate(2103, 3, 1) << Validity {} << QDate(2103, 3, 2) << QDate() << QDate(2106, 2, 5)
            << QDate(2106, 2, 5) << QStringLiteral("Valid until (between 3/2/2103 and 2/5/2106):")
            << QStringLiteral("Enter a date between 3/2/2103 and 2/5/2106.");
    }

    // Fixes today and writes the row's settings. It then checks that expirationDateRange agrees
    // with the separate minimum and maximum functions and with the label and hint built from them.
    void rules()
    {
        QFETCH(QDate, today);
        QFETCH(Validity, validity);
        Testing::setExpirationToday(today);
        writeValidity(validity);

        const Expiration::DateRange range = Expiration::expirationDateRange();
        QTEST(range.minimum, "minimum");
        QTEST(range.maximum, "maximum");
        QTEST(Expiration::minimumExpirationDate(), "minimum");
        QTEST(Expiration::maximumExpirationDate(), "maximum");
        QTEST(Expiration::defaultExpirationDate(ExpirationOnUnlimitedValidity::InternalDefault), "defaultDate");
        QTEST(Expiration::defaultExpirationDate(ExpirationOnUnlimitedValidity::KeepUnlimited), "keepUnlimitedDate");
        QTEST(Expiration::validUntilLabel(), "label");
        QTEST(Expiration::validityPeriodHint(), "hint");
        // Whatever the settings, the proposal is allowed.
        QVERIFY(Expiration::isValidExpirationDate(
            Expiration::defaultExpirationDate(ExpirationOnUnlimitedValidity::InternalDefault)));
    }

    void dateCheck_data()
    {
        QTest::addColumn<Validity>("validity");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("valid");

        const QDate day(2024, 6, 10);
        // An invalid date means no expiration. It is accepted only when no maximum is set, even
        // when the range is a single day.
        QTest::newRow("never, unbounded") << Validity {} << QDate() << true;
        QTest::newRow("never, bounded") << Validity {-1, 1, 365} << QDate() << false;
        QTest::newRow("never, one-day range") << Validity {-1, 1, 0} << QDate() << false;
        // A minimum of 0 counts as 1, so today is rejected.
        QTest::newRow("today") << Validity {-1, 0, -1} << day << false;
        QTest::newRow("yesterday") << Validity {} << day.addDays(-1) << false;
        QTest::newRow("tomorrow") << Validity {} << day.addDays(1) << true;
        QTest::newRow("before the minimum") << Validity {-1, 30, -1} << day.addDays(29) << false;
        // The limit itself is allowed, and the day after it is not.
        QTest::newRow("the limit") << Validity {} << QDate(2106, 2, 5) << true;
        QTest::newRow("after the limit") << Validity {} << QDate(2106, 2, 6) << false;
        // The maximum is inclusive: day+365 passes and day+366 fails.
        QTest::newRow("the maximum") << Validity {-1, 1, 365} << day.addDays(365) << true;
        QTest::newRow("after the maximum") << Validity {-1, 1, 365} << day.addDays(366) << false;
    }

    void dateCheck()
    {
        QFETCH(Validity, validity);
        QFETCH(QDate, date);
        Testing::setExpirationToday(QDate(2024, 6, 10));
        writeValidity(validity);
        QTEST(Expiration::isValidExpirationDate(date), "valid");
    }

    void comboBoxSetUp_data()
    {
        QTest::addColumn<Validity>("validity");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("maximum");
        QTest::addColumn<QString>("hint");

        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // Its short format already has a four-digit year, which has to stay four digits.
        const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("unbounded") << Validity {} << us << QDate(2106, 2, 5)
                                   << QStringLiteral("Enter a date between 6/11/2024 and 2/5/2106.");
        // The UK short format orders day before month, giving 11/06/2024 for 2024-06-11.
        QTest::newRow("bounded, four-digit year locale") << Validity {-1, 1,
            365} << uk << QDate(2025, 6, 10) << QStringLiteral("Enter a date between 11/06/2024 and 10/06/2025.");
    }

    void comboBoxSetUp()
    {
        QFETCH(Validity, validity);
        QFETCH(QLocale, locale);
        const QDate day(2024, 6, 10);
        Testing::setExpirationToday(day);
        writeValidity(validity);

        TvDateComboBox combo;
        combo.setLocale(locale);
        // This date lies inside both rows' ranges. The check at the end shows that setting up the
        // box keeps it.
        combo.setDate(QDate(2024, 12, 24));
        Expiration::setUpExpirationDateComboBox(&combo);
        // Compared as an int because options() returns flags.
        QCOMPARE(int(combo.options()), 31);
        QCOMPARE(combo.minimumDate(), day.addDays(1));
        QTEST(combo.maximumDate(), "maximum");
        QTEST(combo.toolTip(), "hint");
        // Both rows expect the same three entries, one, two and three years from today, even
        // though the bounded row's maximum is 2025-06-10.
        QCOMPARE(combo.dateMap(),
            (QMap<QDate, QString> {{QDate(2027, 6, 10), QStringLiteral("Three years from now")},
                {QDate(2026, 6, 10), QStringLiteral("Two years from now")},
                {QDate(2025, 6, 10), QStringLiteral("One year from now")}}));
        QCOMPARE(combo.date(), QDate(2024, 12, 24));
    }

    // A range given by the caller wins over the settings; one without a valid minimum does not.
    void comboBoxGivenRange()
    {
        // Nothing is written here, so the settings are the defaults left by cleanup().
        Testing::setExpirationToday(QDate(2024, 6, 10));
        TvDateComboBox combo;
        // A minimum equal to the maximum makes the box fixed, and the tooltip says so.
        Expiration::setUpExpirationDateComboBox(&combo, {QDate(2024, 7, 1), QDate(2024, 7, 1)});
        QCOMPARE(combo.minimumDate(), QDate(2024, 7, 1));
        QCOMPARE(combo.maximumDate(), QDate(2024, 7, 1));
        QCOMPARE(combo.toolTip(), QStringLiteral("The date cannot be changed."));

        // With an invalid minimum the given range is dropped. The box falls back to the settings
        // range: tomorrow up to the limit.
        Expiration::setUpExpirationDateComboBox(&combo, {QDate(), QDate(2024, 7, 1)});
        QCOMPARE(combo.minimumDate(), QDate(2024, 6, 11));
        QCOMPARE(combo.maximumDate(), QDate(2106, 2, 5));
    }
};

QTEST_MAIN(CertCreationRulesTest)
#include "tst_certcreationrules.moc"
