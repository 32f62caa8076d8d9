#include "export/xlsx.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>


namespace kelvora::xlsx {
namespace {

// The workbook library writes to a path; a private temporary file that is always removed.
class TempFile {
public:
    TempFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-export-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const char* statusLabel(AppointmentStatus status) {
    switch (status) {
        case AppointmentStatus::Pending: return "قيد التأكيد";
        case AppointmentStatus::Confirmed: return "مؤكد";
        case AppointmentStatus::Completed: return "منجز";
        case AppointmentStatus::Cancelled: return "ملغى";
    }
    return "";
}

const char* genderLabel(const std::string& gender) {
    if (gender == "male") return "ذكر";
    if (gender == "female") return "أنثى";
    return "";
}

}  // namespace

std::string fileName(const std::string& from, const std::string& to) {
    return "appointments-" + from + "-to-" + to + ".xlsx";
}

std::optional<std::string> appointmentsWorkbook(const std::vector<Appointment>& appointments) {
    TempFile file;
    if (file.path().empty()) return std::nullopt;
    lxw_workbook* book = workbook_new(file.path().c_str());
    if (!book) return std::nullopt;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "المواعيد");
    worksheet_right_to_left(sheet);
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);

    const char* titles[] = {"رقم الموعد", "التاريخ",      "الوقت",   "اسم المريض",  "الهاتف",
                            "البريد الإلكتروني", "العمر", "الجنس",   "العيادة",     "الحالة",
                            "ملاحظة الحالة", "ملاحظات المريض", "زائر", "حجز مباشر", "تاريخ الإنشاء"};
    const double widths[] = {12, 12, 8, 24, 16, 24, 8, 8, 22, 12, 28, 32, 8, 10, 24};
    for (lxw_col_t c = 0; c < std::size(titles); ++c) {
        worksheet_write_string(sheet, 0, c, titles[c], header);
        worksheet_set_column(sheet, c, c, widths[c], nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 1;
    for (const auto& a : appointments) {
        // Every text goes in as a string cell, so a value that looks like a formula stays text.
        const std::string clinic = a.clinicName.empty() ? a.clinicAddress : a.clinicName;
        worksheet_write_number(sheet, row, 0, double(a.id), nullptr);
        worksheet_write_string(sheet, row, 1, a.appointmentDate.c_str(), nullptr);
        worksheet_write_string(sheet, row, 2, a.appointmentTime.c_str(), nullptr);
        worksheet_write_string(sheet, row, 3, a.patientName.c_str(), nullptr);
        worksheet_write_string(sheet, row, 4, a.patientPhone.c_str(), nullptr);
        worksheet_write_string(sheet, row, 5, a.patientEmail.c_str(), nullptr);
        if (a.patientAge) worksheet_write_number(sheet, row, 6, *a.patientAge, nullptr);
        worksheet_write_string(sheet, row, 7, genderLabel(a.patientGender), nullptr);
        worksheet_write_string(sheet, row, 8, clinic.c_str(), nullptr);
        worksheet_write_string(sheet, row, 9, statusLabel(a.status), nullptr);
        worksheet_write_string(sheet, row, 10, a.statusNote.c_str(), nullptr);
        worksheet_write_string(sheet, row, 11, a.patientNotes.c_str(), nullptr);
        worksheet_write_string(sheet, row, 12, a.isGuest ? "نعم" : "لا", nullptr);
        worksheet_write_string(sheet, row, 13, a.walkIn ? "نعم" : "لا", nullptr);
        worksheet_write_string(sheet, row, 14, a.createdAt.c_str(), nullptr);
        ++row;
    }
    if (workbook_close(book) != LXW_NO_ERROR) return std::nullopt;

    std::ifstream in(file.path(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kelvora::xlsx
