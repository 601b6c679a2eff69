// The choice of the form of the search for a block's profile that a
// machine runs.
#include "tools/writer/profile_forms.h"

namespace vexla::writer::parts {

bool Runs(ProfileForm form) {
  switch (form) {
    case ProfileForm::kPlain:
      return true;
    case ProfileForm::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ProfileForm::kAvx2:
    case ProfileForm::kAvx512:
      return false;
  }
  return false;
}

ProfileForm FastestProfileForm() {
  for (const ProfileForm f : {ProfileForm::kAvx512, ProfileForm::kAvx2, ProfileForm::kSse2})
    if (Runs(f)) return f;
  return ProfileForm::kPlain;
}

}  // namespace vexla::writer::parts
