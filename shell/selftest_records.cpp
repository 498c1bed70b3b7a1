#include "shell/selftest_records.h"

#include <memory>

#include "platform/registry/registry.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

// The bounds 128 and 30 repeat the array sizes in sSELFTEST_REGISTRY, so a field that is resized
// there has to be changed here too.
void SELFTEST_BuildDescription(sSELFTEST_REGISTRY* d) {
  *d = {};
  d->hRootKey = kHKEY_LOCAL_MACHINE;
  plat::CopyBounded(d->wstrBaseKey, 128, u"_SelfTest\\");
  plat::CopyBounded(d->wstrNrOfTests, 30, u"NrOfTests");
  plat::CopyBounded(d->wstrName, 30, u"Name");
  plat::CopyBounded(d->wstrState, 30, u"State");
  plat::CopyBounded(d->wstrStep, 30, u"Step");
  plat::CopyBounded(d->wstrComment, 30, u"Comment");
  plat::CopyBounded(d->wstrErrorCode, 30, u"ErrorCode");
  plat::CopyBounded(d->wstrBlinkCode, 30, u"BlinkCode");
}

eReturnCode SELFTEST_WriteCount(const sSELFTEST_REGISTRY* d, uint32_t count) {
  std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(plat::FieldView(d->wstrBaseKey));
  // A key that cannot be opened and a value that cannot be written both end as RC_DEVICE; the
  // caller cannot tell them apart.
  if (!key || !key->SetDword(plat::FieldView(d->wstrNrOfTests), count)) return RC_DEVICE;
  return RC_OK;
}

eReturnCode SELFTEST_WriteEntry(const sSELFTEST_REGISTRY* d, const sSELFTEST_ENTRY* e, int index) {
  char16_t path[128] = {};
  // The index counts from 0, so the first slot is stored under Test0.
  plat::Format(path, u"%s\\Test%d\\", plat::FieldView(d->wstrBaseKey), index);
  std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(path);
  if (!key) return RC_DEVICE;
  // Strings without their terminator: the stored size is characters x 2.
  const bool ok = key->SetString(plat::FieldView(d->wstrName), plat::FieldView(e->Name)) &&
                  key->SetString(plat::FieldView(d->wstrStep), plat::FieldView(e->Step)) &&
                  key->SetString(plat::FieldView(d->wstrState), plat::FieldView(e->State)) &&
                  key->SetString(plat::FieldView(d->wstrComment), plat::FieldView(e->Comment)) &&
                  key->SetDword(plat::FieldView(d->wstrErrorCode), static_cast<uint32_t>(e->lError)) &&
                  key->SetDword(plat::FieldView(d->wstrBlinkCode), static_cast<uint32_t>(e->lBlinkCode));
  // The && chain ends at the first value that fails; the values written before it stay, so a
  // failed entry may hold a mix of new and old data.
  return ok ? RC_OK : RC_DEVICE;
}

eReturnCode SELFTEST_WriteRecords(const sSELFTEST_TABLE* table) {
  sSELFTEST_REGISTRY description;
  SELFTEST_BuildDescription(&description);
  // One transaction for the whole table: a reader sees the records of one
  // boot, never half of two, and a kill before the end leaves the last
  // boot's. A failed write is still undone alone.
  plat::reg::WriteBatch batch;
  bool failed = SELFTEST_WriteCount(&description, table->ulCount) != RC_OK;
  // Every entry is written, also those beyond the count, and a failing key
  // does not stop the others.
  for (int i = 0; i < kSELFTEST_SLOTS; ++i)
    if (SELFTEST_WriteEntry(&description, &table->asEntry[i], i) != RC_OK) failed = true;
  if (!batch.Commit()) failed = true;
  return failed ? RC_DEVICE : RC_OK;
}
