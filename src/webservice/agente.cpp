/*
 * Builds web requests on the state's UrlBase, each with an empty query.
 */
#include "webservice/agente.h"

namespace daduzo {

Agente::Agente(Deps deps) : d_(deps) {}

WebRequest Agente::Request(const std::string& script) const {
    return WebRequest{d_.state.UrlBase + script, {}};
}

}  // namespace daduzo
