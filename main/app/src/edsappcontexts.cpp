/*
 * Connects the views, the result views and the fit commands to the running application. Three
 * small adapters hold a reference to the app and forward each request to it, either fetching a
 * group of settings or handing over a spectrum for calibration or drift. They are installed and
 * removed together through the setters of the modules that use them.
 */
#include "velrixeds/ui/edsappcontexts.h"

#include <memory>

#include "velrixeds/ui/edsprint.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/fitcommands.h"
#include "velrixeds/ui/resultviews.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace velrixeds {

namespace {

class AppViewContext : public EDSViewContext {
 public:
  explicit AppViewContext(CVelrixedsApp& app) : app_(app) {}
  // The settings are fetched from the app at each call, so a later change there shows without
  // installing the adapters again.
  velrix::ElementSetSettings GetElementSetSettings() const override { return app_.Settings().elementSet; }
  MarkedPkSettings GetMarkedPkSettings() const override { return app_.Settings().markedPeaks; }
  FittedPksSettings GetFittedPksSettings() const override { return app_.Settings().fittedPeaks; }
  OverlapSettings GetOverlapSettings() const override { return app_.Settings().overlap; }
  SearchSettings GetSearchSettings() const override { return app_.Settings().search; }

 private:
  CVelrixedsApp& app_;
};

class AppResultViewContext : public ui::ResultViewContext {
 public:
  explicit AppResultViewContext(CVelrixedsApp& app) : app_(app) {}
  OverlapSettings GetOverlapSettings() const override { return app_.Settings().overlap; }

 private:
  CVelrixedsApp& app_;
};

class AppFitHandOver : public FitHandOver {
 public:
  explicit AppFitHandOver(CVelrixedsApp& app) : app_(app) {}
  void SetECal(Spectrum& spectrum) override { app_.SetECal(spectrum); }
  void SetDrift(const char* name, Spectrum& spectrum) override { app_.SetDrift(name, spectrum); }

 private:
  CVelrixedsApp& app_;
};

}  // namespace

// The adapters keep a plain reference, so the app must outlive them.
void InstallEDSAppContexts(CVelrixedsApp& app) {
  SetEDSViewContext(std::make_shared<AppViewContext>(app));
  ui::SetResultViewContext(std::make_shared<AppResultViewContext>(app));
  SetFitHandOver(std::make_shared<AppFitHandOver>(app));
}

// Call this while the app still exists, so that no installed adapter is left referring to a
// destroyed one.
void RemoveEDSAppContexts() {
  SetEDSViewContext(nullptr);
  ui::SetResultViewContext(nullptr);
  SetFitHandOver(nullptr);
}

// The graph view's picture on the result printouts is the graph as the
// view's own printout draws it.
void BaseEDSView::RenderGraphPicture(wxDC& dc, const wxRect& rect, int ppiY) { PrintGraph(*this, dc, rect, ppiY); }

}  // namespace velrixeds
