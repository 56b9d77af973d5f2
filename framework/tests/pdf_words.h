// The words of a PDF's first page as a reader places them (pdftotext's
// boxes, in points from the page's top left): what printout tests read back
// to see the text printed and its size.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct PdfWord {
  std::string text;
  double x0, y0, x1, y1;
};

inline std::vector<PdfWord> PdfWords(const std::string& pdf) {
  const std::string command = "pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<PdfWord> words;
  if (!pipe) return words;
  char line[1024];
  while (fgets(line, sizeof line, pipe.get())) {
    PdfWord w;
    char text[512] = {};
    if (std::sscanf(line, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &w.x0, &w.y0,
                    &w.x1, &w.y1, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
  }
  return words;
}
