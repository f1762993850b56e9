#pragma once

#include <string>

namespace daduzo {

// The two web-service routines the AMI side runs: the status refresh and the
// pending-queues query. Each asks and returns at once; the answer is applied
// later on the user-interface thread. Asked while its previous request is
// still awaited, a routine asks once more after that answer, however often it
// was asked meanwhile. User-interface thread only.
class StatusService {
  public:
    virtual ~StatusService() = default;
    virtual void GetAtendInfo(const std::string& ramal) = 0;
    virtual void GetPendencia() = 0;
    // Asked and not yet applied.
    virtual bool AtendInfoPending() const = 0;
    virtual bool PendenciaPending() const = 0;
};

}  // namespace daduzo
