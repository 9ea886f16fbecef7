// Feeds arbitrary bytes to the workbook reader of the profile import. The first byte chooses what
// the rest stands for: the whole upload, or one XML part of an otherwise sound workbook (so that
// the mutations reach the XML readers instead of dying at the zip signature). The reader must
// answer rows or SheetError, and the rows must keep their promises.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/sheet_error.h"
#include "spreadsheet/sheet_reader.h"
#include "spreadsheet/utf8_text.h"

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The namespace URIs that the workbook's XML parts declare. rel() joins kRel with a role such as
// "worksheet" to build a relationship Type.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackage = "http://schemas.openxmlformats.org/package/2006/relationships";

// Builds one Relationship element. For example, rel("rId1", "styles", "styles.xml") gives Id
// "rId1", Type kRel + "/styles" and Target "styles.xml".
std::string rel(const char* id, const char* role, const char* target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRel + "/" + role + "\" Target=\"" + target + "\"/>";
}

Parts sound_workbook() {
  return {
      {"_rels/.rels", std::string("<Relationships xmlns=\"") + kPackage + "\">" + rel("rId1", "officeDocument", "xl/workbook.xml") +
                          "</Relationships>"},
      {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", std::string("<Relationships xmlns=\"") + kPackage + "\">" +
                                         rel("rId1", "worksheet", "worksheets/sheet1.xml") + rel("rId2", "sharedStrings", "sharedStrings.xml") +
                                         rel("rId3", "styles", "styles.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kMain +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>44453.5</v></c>"
                                       "<c r=\"C1\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
      {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\"><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
      {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain +
                            "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts>"
                            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
  };
}

// Lets the unique_ptr release the buffer source through zip_source_free.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// The parts as a zip archive in memory, stored without compression.
std::string zip_in_memory(const Parts& parts) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty in-memory source. It becomes the archive's backing store, and after zip_close it
  // holds the finished zip bytes that are read back below.
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!buffer) std::abort();
  // Adds a reference so that zip_close, which releases the archive's source, leaves the buffer
  // alive for the read-back. The unique_ptr drops the last reference.
  zip_source_keep(buffer.get());
  // ZIP_TRUNCATE starts the archive empty.
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, nullptr);
  if (archive == nullptr) std::abort();
  for (const auto& [name, content] : parts) {
    // The strings in `parts` must stay alive until zip_close, where libzip reads them.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
    // A part that cannot be added aborts the run, so the reader is never fed an archive other than
    // the one meant.
    if (index < 0) std::abort();
    // Stored entries keep each part's bytes as they are inside the archive.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // zip_close writes the entries and the central directory into the buffer source.
  if (zip_close(archive) != 0) std::abort();

  // Reopens the kept buffer to read the finished archive from its start.
  if (zip_source_open(buffer.get()) != 0) std::abort();
  zip_stat_t stat;
  zip_source_stat(buffer.get(), &stat);
  // stat.size is the whole archive's length, so reading exactly that many bytes copies the
  // complete zip into the string.
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  if (zip_source_read(buffer.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) std::abort();
  zip_source_close(buffer.get());
  return bytes;
}

// Aborts, which the fuzzer reports as a crash, unless every promise of the rows holds: row numbers
// strictly increase, none exceeds last_row, each row has exactly `columns` cells, and each cell
// text is valid UTF-8. For example, rows 1 and 3 with last_row 3 pass, while rows 2 and 2 fail at
// the second row.
void check(const kiosdeck::spreadsheet::SheetRows& sheet, std::size_t columns) {
  // Starting at 0 makes a row numbered 0 fail the first comparison.
  std::uint32_t previous = 0;
  for (const auto& row : sheet.rows) {
    if (row.number <= previous || row.number > sheet.last_row || row.cells.size() != columns) std::abort();
    previous = row.number;
    for (const auto& cell : row.cells)
      if (!kiosdeck::spreadsheet::is_valid_utf8(cell.text)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no mode to read.
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string upload;
  // Mode 0 uses the rest as the whole upload. Modes 1 to 5 replace the part replaced[mode - 1].
  // For example, a first byte of 7 gives 7 % 6 = 1, so the rest becomes xl/worksheets/sheet1.xml.
  const unsigned mode = data[0] % 6;
  if (mode == 0) {
    upload.assign(rest);
  } else {
    static const char* const replaced[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                                           "xl/_rels/workbook.xml.rels"};
    Parts parts = sound_workbook();
    for (auto& [name, content] : parts)
      if (name == replaced[mode - 1]) content.assign(rest);
    // The mutated part is zipped again with the sound ones, so the upload gets past the zip layer
    // and reaches the XML readers.
    upload = zip_in_memory(parts);
  }
  try {
    // Asks for 4 columns and checks for 4 cells per row. SheetError is an accepted answer; any
    // other exception leaves the function.
    check(kiosdeck::spreadsheet::read_active_sheet(upload, 4), 4);
  } catch (const kiosdeck::spreadsheet::SheetError&) {
  }
  return 0;
}
