/*
 * Turns the state of four lists (staff members, the specialist picker, positions and the staffing
 * schedule) into SQL text with a map of bound values. Each builder gathers lines in a QStringList,
 * starts its where clause with a condition that is always written, and lets filters add further
 * "and" lines; Finish then appends the order and joins the lines. Typed text and keys travel as
 * bound values, while the sort goes into the text as it stands, which is why the three sort
 * functions answer only with clauses from their own lists.
 */
#include "clients/staff/StaffSql.h"

#include "core/ui/DictForm.h"

namespace {

// The staff member with his posts: one row per post, or one row without a post.
const QString StaffJoins = QStringLiteral("from PERSONS\n"
                                          "  left join POSPER on PRP_PER_NO = PER_NO\n"
                                          "  left join POSITIONS on PRP_POS_NO = POS_NO\n"
                                          "  left join DIVISIONS on PRP_DIV_NO = DIV_NO\n"
                                          "  left join CABINETS on PRP_CAB_NO = CAB_NO");

// The condition of a search mode over the staff columns; nothing for an empty text, for "*"
// and for a PIN that is not a whole number.
void AddPersonSearch(QStringList& lines, QVariantMap& params, const QString& text,
                     TStaffSearch mode, const QString& prefix, bool codeContains)
{
    if (text.isEmpty())
        return;
    switch (mode) {
    case TStaffSearch::Name:
        lines << QStringLiteral("and (UPPER(PER_FULL_NAME) like :SchText escape '\\')");
        // Column and pattern are both in upper case, so case does not matter. With an empty prefix
        // "iva" becomes "IVA%" and matches from the start; with the prefix "%" it becomes "%IVA%"
        // and matches anywhere.
        params.insert(QStringLiteral("SchText"),
                      prefix + EscapeLike(text.toUpper()) + QStringLiteral("%"));
        return;
    case TStaffSearch::Pin: {
        bool ok = false;
        // Spaces around the number are accepted, so " 42 " searches for 42. Text such as "4a"
        // leaves before a line is added, so the list stays unfiltered instead of becoming empty.
        const qlonglong pin = text.trimmed().toLongLong(&ok);
        if (!ok)
            return;
        lines << QStringLiteral("and (PER_NO = :SchPin)");
        params.insert(QStringLiteral("SchPin"), pin);
        return;
    }
    // Both modes look at the same column, PER_STAFF_CODE; they differ only in their caption.
    case TStaffSearch::Code:
    case TStaffSearch::TabNo:
        if (codeContains) {
            lines << QStringLiteral("and (UPPER(PER_STAFF_CODE) like :SchText escape '\\')");
            params.insert(QStringLiteral("SchText"),
                          QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%"));
        } else {
            lines << QStringLiteral("and (UPPER(PER_STAFF_CODE) = :SchText)");
            // An exact match: "ab1" finds the code "AB1" but not "AB12".
            params.insert(QStringLiteral("SchText"), text.toUpper());
        }
        return;
    case TStaffSearch::All:
        return;
    }
}

// The sort cannot be a bound value, so it must come from the sort clause functions or a constant.
// It must not be empty either, as "order by" with nothing after it is not valid SQL.
TStaffSql Finish(QStringList& lines, QVariantMap& params, const QString& sort)
{
    lines << QStringLiteral("order by ") + sort;
    return {lines.join(u'\n'), params};
}

} // namespace

// The windows cast the index of a caption to TStaffSearch, so a new mode needs its caption at the
// position of its enum value.
QStringList StaffSearchCaptions()
{
    return {QStringLiteral("по имени"), QStringLiteral("по PIN"), QStringLiteral("по коду"),
            QStringLiteral("по Таб #"), QStringLiteral("*")};
}

TStaffSql BuildStaffListSql(const TStaffListState& s)
{
    QStringList lines;
    QVariantMap params;
    // Keep POS_NAME as the last selected column at the end of its line: InitRefreshDocs in the
    // staff window finds that spot by the text "POS_NAME" plus line break and adds its computed
    // columns there.
    lines << QStringLiteral("select PER_NO, PER_FULL_NAME, PER_PHONE1, PER_PHONE2, PER_BIRTH, "
                            "PER_DIV_NO, PER_INCL_STAT, PER_INCL_STAR, PER_INCL_VIS,")
          << QStringLiteral("       PER_STAFF_POS, DIV_NAME, DIV_COLOR, CAB_CODE, POS_NAME")
          << StaffJoins + s.Div.Tables << QStringLiteral("where (PER_STAFF = 'Персонал')")
          << QStringLiteral("  and (PER_NO > 10)");
    s.Div.ApplyTo(lines, params);
    AddPersonSearch(lines, params, s.SearchText, s.Mode,
                    s.FromStart ? QString() : QStringLiteral("%"), false);
    if (s.ByGroup) {
        lines << QStringLiteral("and (PER_PLI_NO = :PliNo)");
        params.insert(QStringLiteral("PliNo"), s.GroupNo);
    }
    // A flag that was not set (NULL) counts as receiving; only another value, such as 0, drops the
    // row.
    if (s.OnlyReceiving)
        lines << QStringLiteral("and ((PER_INCL_VIS = 1) or (PER_INCL_VIS is NULL))");
    return Finish(lines, params, s.Sort);
}

TStaffSql BuildDocSelSql(const TDocSelState& s)
{
    QStringList lines;
    QVariantMap params;
    // The filter is made first because its two parts go to different places: Tables extends the
    // from clause, and ApplyTo adds the condition after the where.
    const TSqlFilter div =
        DivFilter(QStringLiteral("PRP_DIV_NO"), s.ByDiv, s.DivNo, s.WithChildren);
    lines << QStringLiteral("select PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, "
                            "PER_SEC_NAME, PER_STAFF_CODE, DIV_NAME, DIV_COLOR, POS_NAME")
          << QStringLiteral("from PERSONS\n"
                            "  left join POSPER on PRP_PER_NO = PER_NO\n"
                            "  left join POSITIONS on PRP_POS_NO = POS_NO\n"
                            "  left join DIVISIONS on PRP_DIV_NO = DIV_NO") +
                 div.Tables
          << QStringLiteral("where (PER_STAFF = 'Персонал')");
    // The name is always matched from its start.
    AddPersonSearch(lines, params, s.SearchText, s.Mode, QString(), false);
    if (s.OnlyReceiving)
        lines << QStringLiteral("and ((PER_INCL_VIS = 1) or (PER_INCL_VIS is NULL))");
    // The staff list applies this condition unconditionally; here IncludeSystem lifts it.
    if (!s.IncludeSystem)
        lines << QStringLiteral("and (PER_NO > 10)");
    div.ApplyTo(lines, params);
    CheckedFilter(QStringLiteral("PRP_CAB_NO"), s.ByCab, s.CabNo).ApplyTo(lines, params);
    return Finish(lines, params, s.Sort);
}

TStaffSql BuildPositionsSql(const QString& text, TStaffSearch mode, const QString& sort)
{
    QStringList lines;
    QVariantMap params;
    lines << QStringLiteral("select P.*, ARM_NAME from POSITIONS P left join ARMS on "
                            "POS_ARM_NO = ARM_NO")
          << QStringLiteral("where (1 = 1)");
    // In the other modes the text is ignored and all positions are listed. By name, "tech" becomes
    // "%tech%" on POS_NAME. The constant (1 = 1) above lets this line begin with "and" whether or
    // not it is the only condition.
    if (!text.isEmpty() && (mode == TStaffSearch::Name || mode == TStaffSearch::Code)) {
        lines << QStringLiteral("and (%1 like :SchText escape '\\')")
                     .arg(mode == TStaffSearch::Name ? QStringLiteral("POS_NAME")
                                                     : QStringLiteral("POS_CODE"));
        params.insert(QStringLiteral("SchText"),
                      QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%"));
    }
    return Finish(lines, params, sort);
}

TStaffSql BuildScheduleSql(const TScheduleState& s)
{
    QStringList lines;
    QVariantMap params;
    // The rows are posts, so one without a person still appears, with NULL in the PER_ columns.
    // Any search by name, PIN or code hides such vacant posts, because NULL does not satisfy a
    // comparison.
    lines << QStringLiteral("select PS.*, PR.*, PER_FULL_NAME, PER_STAFF_CODE, DIV_NAME, "
                            "DIV_COLOR, CAB_CODE")
          << QStringLiteral("from POSPER PR\n"
                            "  inner join POSITIONS PS on PRP_POS_NO = POS_NO\n"
                            "  left join PERSONS on PRP_PER_NO = PER_NO\n"
                            "  left join CABINETS on PRP_CAB_NO = CAB_NO\n"
                            "  left join DIVISIONS on PRP_DIV_NO = DIV_NO") +
                 s.Div.Tables
          << QStringLiteral("where (1 = 1)");
    s.Div.ApplyTo(lines, params);
    AddPersonSearch(lines, params, s.SearchText, s.Mode,
                    s.FromStart ? QString() : QStringLiteral("%"), true);
    return Finish(lines, params, s.Sort);
}

// A field outside the list gives an empty clause, which the caller takes as "leave the order
// alone". DIV_NAME becomes "DIV_NAME, PER_FULL_NAME", the same order the list starts with.
QString StaffSortClause(const QString& field)
{
    static const QStringList fields = {
        QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_NO"),
        QStringLiteral("POS_NAME"),      QStringLiteral("DIV_NAME"),
        QStringLiteral("CAB_CODE"),      QStringLiteral("PER_INCL_STAT"),
        QStringLiteral("PER_INCL_STAR"), QStringLiteral("PER_INCL_VIS"),
        QStringLiteral("PER_BIRTH"),     QStringLiteral("PER_PHONE1"),
        QStringLiteral("PER_PHONE2")};
    if (!fields.contains(field))
        return {};
    return field == u"DIV_NAME" ? QStringLiteral("DIV_NAME, PER_FULL_NAME") : field;
}

// Positions that share a code are put in order of salary.
QString PositionsSortClause(const QString& field)
{
    static const QStringList fields = {QStringLiteral("POS_CODE"), QStringLiteral("POS_NAME"),
                                       QStringLiteral("POS_SALARY"), QStringLiteral("ARM_NAME")};
    if (!fields.contains(field))
        return {};
    return field == u"POS_CODE" ? QStringLiteral("POS_CODE, POS_SALARY") : field;
}

QString ScheduleSortClause(const QString& field)
{
    static const QStringList fields = {
        QStringLiteral("PRP_CODE"),      QStringLiteral("POS_NAME"),
        QStringLiteral("DIV_NAME"),      QStringLiteral("CAB_CODE"),
        QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_STAFF_CODE"),
        QStringLiteral("PRP_NOTE"),      QStringLiteral("PRP_NO")};
    return fields.contains(field) ? field : QString();
}
