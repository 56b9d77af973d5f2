// The printout of a material: a header with its name, total weight and
// difference analyte, then tables of its analytes, known constituents and
// standards, on a grid of lines split over pages. The material tree prints
// through it (print, direct print and preview); the quantification and
// multi-layer trees derive their printouts from it and replace
// PrintContents, using PrintTitle and PrintMatlTable for the same grid.
//
// Line n lies on page n / P + 1, (n mod P) line heights (3 h / 2, h the
// normal font's height with external leading) below the top of the body,
// P being the table rows that fit on a page below a header. A table that
// runs over a page break goes on at the top of the next page under its
// header again; what follows it is placed after its last row.
#pragma once

#include <wx/font.h>
#include <wx/print.h>

#include <functional>
#include <vector>

#include "kolmmfc/ui/printing.h"
#include "material/materials.h"

namespace material::ui {

class MaterialPrintout;

// What a table's cell painter receives besides the cell: the first table
// row of the printed part, the cell text's left margin (an average
// character width), the printout, and an index of the painter's own (the
// standard of a standards table).
struct TableDrawStruct {
  unsigned firstRow = 0;
  int leftMargin = 0;
  MaterialPrintout* printout = nullptr;
  int index = 0;
};

// The cell painter of the printed known-constituents table: the
// stoichiometry and the concentration ("%0.6lg").
void DrawKnCell(wxDC& dc, const wxRect& cell, int row, int column, void* data);

class MaterialPrintout : public wxPrintout {
public:
  explicit MaterialPrintout(const BaseMaterial& material, const wxString& title = "Velrix Material");

  void OnPreparePrinting() override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;
  bool OnPrintPage(int page) override;

  const BaseMaterial& GetMatl() const { return material_; }
  int PageCount() const { return printPages_; }
  // Every text the printout draws, with its page (for previews and checks).
  using TextSink = std::function<void(int page, const wxString& text)>;
  void SetTextSink(TextSink sink) { sink_ = std::move(sink); }
  // Draws text at pos in the DC's font and reports it to the sink.
  void DrawText(wxDC& dc, const wxString& text, const wxPoint& pos);

  // What PrintContents draws on: page 0 lays out without drawing.
  struct Page {
    wxDC* dc = nullptr;
    int page = 0;
    wxRect body;
    wxFont bold, normal;
    unsigned linesPerPage = 1;  // P
    int lineHeight = 1;         // 3 h / 2
    unsigned lastLine = 0;      // the last line used so far
    bool Holds(unsigned line) const { return page == static_cast<int>(line / linesPerPage) + 1; }
    int Offset(unsigned line) const { return static_cast<int>(line % linesPerPage) * lineHeight; }
  };

protected:
  // The body of the printout; runs for every page and draws what falls on
  // page.page (nothing when it is 0).
  virtual void PrintContents(Page& page);
  // The page frame's heading and title ("Velrix Material", "Material").
  virtual wxString PageHeading() const;
  virtual wxString PageTitle() const;
  // A title at the left of the body, on the page that holds line.
  void PrintTitle(Page& page, const wxString& text, unsigned line, bool useBold);
  // A table whose header is at line, with rows rows; answers the line after
  // its last row.
  unsigned PrintMatlTable(Page& page, PlotTableStruct& table, TableDrawStruct& draw,
                          const std::vector<wxString>& headers, unsigned rows, unsigned line,
                          const std::function<void(wxDC&, const wxRect&, int, int, void*)>& painter);

private:
  Page MakePage(wxDC& dc, int page);
  const BaseMaterial& material_;
  int printPages_ = 1;
  TextSink sink_;
};

}  // namespace material::ui
