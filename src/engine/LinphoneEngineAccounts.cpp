// Accounts of LinphoneEngine: adding and removing them, registration results,
// own presence and message-waiting notifications.

#include "app/Log.h"
#include "calls/ErrorText.h"
#include "engine/AccountConfig.h"
#include "engine/EventQueue.h"
#include "engine/LinphoneStack.h"
#include "engine/MessageSummary.h"
#include "engine/WindowMessage.h"

#include <vector>

namespace {

// The caller owns the returned address and has to unref it. Text the library cannot parse gives
// null, which callers test for.
LinphoneAddress *address(const QString &text)
{
    return linphone_factory_create_address(linphone_factory_get(), text.toUtf8().constData());
}

// A failure with the response that told it, or what went wrong before any
// response came: the name of the server or the connection to it.
std::pair<int, QString> failureOf(LinphoneAccount *account)
{
    const LinphoneErrorInfo *error = linphone_account_get_error_info(account);
    // Without error details the pair is 0 and an empty text, and accountInfo passes that on as it
    // is.
    if (!error)
        return {0, QString()};
    // An I/O error means no SIP response arrived, so there is no protocol code to show. The kind
    // of server address decides instead: a host name gives CannotResolve, a numeric address
    // ConnectionRefused.
    if (linphone_error_info_get_reason(error) == LinphoneReasonIOError)
        return failureBeforeAnyResponse(linphone_account_params_get_server_address(linphone_account_get_params(account)));
    return {linphone_error_info_get_protocol_code(error), fromLibrary(linphone_error_info_get_phrase(error))};
}

}  // namespace

void LinphoneEngine::Stack::onRegistrationState(LinphoneCore *core, LinphoneAccount *account, LinphoneRegistrationState state,
                                           const char *)
{
    LinphoneEngine::Stack *stack = LinphoneEngine::Stack::of(core);
    // addAccount enters an account into the map after linphone_core_add_account has returned.
    // States the library reports from within that call find no id here and are dropped.
    if (!stack || stack->accountIdOf(account) < 0)
        return;
    int code;
    switch (state) {
    // Cleared is the successful end of a registration, so it is told with the same 200 as a
    // successful start.
    case LinphoneRegistrationOk:
    case LinphoneRegistrationCleared:
        code = 200;
        break;
    case LinphoneRegistrationFailed: {
        const LinphoneErrorInfo *error = linphone_account_get_error_info(account);
        // Either the server's own code, such as 403, or a StackStatus value when no response came.
        // The log line below keeps the library's view of the same failure.
        code = failureOf(account).first;
        if (error)
            Log::write(3, "global", QStringLiteral("Registration failed: %1 %2 (%3, %4)")
                                        .arg(linphone_error_info_get_protocol_code(error))
                                        .arg(fromLibrary(linphone_error_info_get_phrase(error)))
                                        .arg(fromLibrary(linphone_reason_to_string(linphone_error_info_get_reason(error))))
                                        .arg(fromLibrary(linphone_error_info_get_warnings(error))));
        break;
    }
    // Progress and the other passing states post no event; accountInfo reads the state from the
    // library when asked.
    default:
        return;
    }
    // The event carries the code but no account id, so a receiver cannot tell from it which
    // account changed.
    stack->post({UM_ON_REG_STATE, code, 0, nullptr, nullptr, {}});
}

void LinphoneEngine::Stack::onCallStateChanged(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state, const char *)
{
    if (LinphoneEngine::Stack *stack = LinphoneEngine::Stack::of(core))
        stack->onCallState(call, state);
}

void LinphoneEngine::Stack::onNotify(LinphoneCore *core, LinphoneEvent *, const char *event, const LinphoneContent *body)
{
    LinphoneEngine::Stack *stack = LinphoneEngine::Stack::of(core);
    // Other event packages and notifications without a body are ignored here. qstrcmp accepts a
    // null name as well, which then counts as different.
    if (!stack || !body || qstrcmp(event, "message-summary") != 0)
        return;
    // The library hands over the content type in two halves: "application" and
    // "simple-message-summary" become "application/simple-message-summary".
    const QString type = fromLibrary(linphone_content_get_type(body)) + u'/' + fromLibrary(linphone_content_get_subtype(body));
    const std::optional<bool> waiting = messagesWaiting(type, QByteArray(linphone_content_get_utf8_text(body)));
    // No value means the body did not tell, and then nothing is posted: posting 0 would claim that
    // no messages wait.
    if (waiting)
        stack->post({UM_ON_MWI_INFO, *waiting ? 1 : 0, 0, nullptr, nullptr, {}});
}

// The library serves subscriptions to the user's presence itself; any other
// event package is one the phone does not offer. Left alone, the library
// would keep such a SUBSCRIBE waiting for an answer.
void LinphoneEngine::Stack::onSubscribeReceived(LinphoneCore *, LinphoneEvent *event, const char *, const LinphoneContent *)
{
    // The peer gets the SIP answer 489 Bad Event, which tells it that the package is not supported
    // here.
    linphone_event_deny_subscription(event, LinphoneReasonBadEvent);
}

namespace {

LinphonePresenceActivityType activityOf(PresenceActivity activity)
{
    switch (activity) {
    case PresenceActivity::Away:
        return LinphonePresenceActivityAway;
    case PresenceActivity::Busy:
        return LinphonePresenceActivityBusy;
    // Other activities have no counterpart of their own here and go out as Unknown, with the
    // user's note beside it.
    default:
        return LinphonePresenceActivityUnknown;
    }
}

}  // namespace

// The library calls these as plain C functions, without a this pointer. That is why
// onRegistrationState, onCallStateChanged and onNotify first get their Stack from Stack::of(core).
void LinphoneEngine::Stack::installCallbacks(LinphoneCoreCbs *callbacks)
{
    linphone_core_cbs_set_call_state_changed(callbacks, onCallStateChanged);
    linphone_core_cbs_set_account_registration_state_changed(callbacks, onRegistrationState);
    linphone_core_cbs_set_notify_received(callbacks, onNotify);
    linphone_core_cbs_set_subscribe_received(callbacks, onSubscribeReceived);
    linphone_core_cbs_set_notify_presence_received(callbacks, onPresenceReceived);
    linphone_core_cbs_set_dtmf_received(callbacks, onDtmfReceived);
    linphone_core_cbs_set_transfer_state_changed(callbacks, onTransferStateChanged);
}

int LinphoneEngine::Stack::accountIdOf(const LinphoneAccount *account) const
{
    // Compares pointers rather than addresses, so two accounts with the same identity keep
    // separate ids.
    for (const auto &[id, known] : accounts) {
        if (known == account)
            return id;
    }
    return -1;
}

int LinphoneEngine::Stack::accountIdOfCall(LinphoneCall *call) const
{
    // The call gives a proxy configuration, not the account addAccount stored, so pointers cannot
    // be compared and the identities have to match. The weak comparison looks at user, host and
    // port and ignores display names and parameters. If two accounts share an identity, the first
    // one in the map is taken.
    LinphoneProxyConfig *proxy = linphone_call_params_get_proxy_config(linphone_call_get_params(call));
    if (!proxy)
        return -1;
    const LinphoneAddress *callIdentity = linphone_proxy_config_get_identity_address(proxy);
    for (const auto &[id, account] : accounts) {
        const LinphoneAddress *identity = linphone_account_params_get_identity_address(linphone_account_get_params(account));
        if (identity && callIdentity && linphone_address_weak_equal(identity, callIdentity))
            return id;
    }
    return -1;
}

// Calls name their account through its older form, the proxy configuration.
LinphoneProxyConfig *LinphoneEngine::Stack::proxyOf(LinphoneAccount *account) const
{
    // The reverse of accountIdOfCall, by the same comparison of identities. The result belongs to
    // the core's list and must not be unreffed; null means no match, and makeCall then leaves the
    // choice to the library.
    const LinphoneAddress *identity = linphone_account_params_get_identity_address(linphone_account_get_params(account));
    for (const bctbx_list_t *it = linphone_core_get_proxy_config_list(core); it; it = it->next) {
        auto *proxy = static_cast<LinphoneProxyConfig *>(it->data);
        const LinphoneAddress *proxyIdentity = linphone_proxy_config_get_identity_address(proxy);
        if (identity && proxyIdentity && linphone_address_weak_equal(identity, proxyIdentity))
            return proxy;
    }
    return nullptr;
}

// Each call offers or answers with what its own account asks for: the
// library's stack-wide mode would carry over from one account to the next.
void LinphoneEngine::Stack::applyMediaEncryption(LinphoneCallParams *params, int accountId) const
{
    // An id without an entry, such as the -1 of accountIdOfCall, counts as Disabled, so such a
    // call uses plain RTP.
    const auto it = accountSrtp.find(accountId);
    const SrtpMode mode = it == accountSrtp.end() ? SrtpMode::Disabled : it->second;
    linphone_call_params_set_media_encryption(
        params, mode == SrtpMode::Disabled ? LinphoneMediaEncryptionNone : LinphoneMediaEncryptionSRTP);
    // This flag separates the two encrypted modes: with it the call fails if the peer does not
    // agree to SRTP, without it SRTP is merely asked for. It is written for the other modes too,
    // so no earlier value stays in params.
    linphone_call_params_enable_mandatory_media_encryption(params, mode == SrtpMode::Mandatory);
}

LinphoneAccount *LinphoneEngine::Stack::account(int id) const
{
    // Lends the reference the map holds; callers must not unref it. Null covers any unknown id.
    const auto it = accounts.find(id);
    return it == accounts.end() ? nullptr : it->second;
}

int LinphoneEngine::addAccount(const AccountConfig &config, bool makeDefault, int *status)
{
    // Gives failure a place to write when the caller passed no status, so the exits below need no
    // test for null.
    int ignored = 0;
    int &failure = status ? *status : ignored;
    failure = StackStatus::Success;
    if (!stack_) {
        failure = StackStatus::InvalidOperation;
        return -1;
    }
    LinphoneCore *core = stack_->core;
    LinphoneAccountParams *params = linphone_core_create_account_params(core);
    // Needed until the end of the method, for the credentials and the message-summary
    // subscription. Each exit after this point therefore has to release it, along with params as
    // long as they are held.
    LinphoneAddress *identity = address(config.accountId);
    // The library refuses an address without a user part, such as the
    // local account's sip:<host>: the host stands in as the user, so the
    // peer still sees nothing but the host.
    if (identity && !linphone_address_get_username(identity))
        linphone_address_set_username(identity, linphone_address_get_domain(identity));
    if (!identity || linphone_account_params_set_identity_address(params, identity) != 0) {
        if (identity)
            linphone_address_unref(identity);
        linphone_account_params_unref(params);
        failure = StackStatus::InvalidUri;
        return -1;
    }
    // The library wants a server even for an account that registers nowhere:
    // it gets the account's own host, and the requests go where their URIs say.
    LinphoneAddress *server = config.registrarUri.isEmpty() ? linphone_address_clone(identity)
                                                            : address(config.registrarUri);
    // Reached when registrarUri cannot be parsed. The account is then given up rather than added
    // without its registrar.
    if (!server) {
        linphone_address_unref(identity);
        linphone_account_params_unref(params);
        failure = StackStatus::InvalidUri;
        return -1;
    }
    // The clone still carries the identity's user and display name, but a server is a host:
    // sip:bob@host becomes sip:host. With the outbound proxy left on, requests would be sent to
    // that host instead of to their target.
    if (config.registrarUri.isEmpty()) {
        linphone_address_set_username(server, nullptr);
        linphone_address_set_display_name(server, nullptr);
        linphone_account_params_set_outbound_proxy_enabled(params, FALSE);
    }
    linphone_account_params_set_server_address(params, server);
    linphone_address_unref(server);
    // An empty registrarUri thus gives an account that sends no REGISTER; accountInfo later reads
    // hasRegistration from this same flag.
    linphone_account_params_set_register_enabled(params, !config.registrarUri.isEmpty());
    linphone_account_params_set_expires(params, config.registrationPeriodSeconds);
    linphone_account_params_set_publish_enabled(params, config.publish);
    bctbx_list_t *routes = nullptr;
    for (const QString &proxy : config.proxies) {
        // A proxy that cannot be parsed is left out of the route list; the account is still added
        // with the remaining ones.
        if (LinphoneAddress *route = address(proxy))
            routes = bctbx_list_append(routes, route);
    }
    linphone_account_params_set_routes_addresses(params, routes);
    // Frees the list together with our references to the addresses, so it has to come after the
    // routes were handed over. With no proxies the list is null, which bctbx accepts.
    bctbx_list_free_with_data(routes, reinterpret_cast<bctbx_list_free_func>(linphone_address_unref));
    if (config.ICE) {
        // A new policy starts with everything off: the core's keeps its STUN server.
        const LinphoneNatPolicy *corePolicy = linphone_core_get_nat_policy(core);
        // Working on a clone also leaves the core's own policy untouched, so ICE is turned on for
        // this account and not for its neighbours.
        LinphoneNatPolicy *policy =
            corePolicy ? linphone_nat_policy_clone(corePolicy) : linphone_core_create_nat_policy(core);
        linphone_nat_policy_enable_ice(policy, TRUE);
        linphone_account_params_set_nat_policy(params, policy);
        linphone_nat_policy_unref(policy);
    }

    // Settings the library keeps for the whole stack rather than per account.
    linphone_core_enable_keep_alive(core, config.keepAliveSeconds > 0);
    // The library counts in milliseconds: 15 seconds become 15000. As with the other core settings
    // here, the account added last decides.
    linphone_config_set_int(linphone_core_get_config(core), "sip", "keepalive_period", config.keepAliveSeconds * 1000);
    // rtpPort 4000 with rtpPortRange 100 asks for ports 4000 to 4100. Without a port, the -1 below
    // lets the library pick a random one.
    if (config.rtpPort > 0)
        linphone_core_set_audio_port_range(core, config.rtpPort, config.rtpPort + config.rtpPortRange);
    else
        // The library's fixed default port is shared (SO_REUSEADDR) with any
        // other phone on this machine, which then receives our audio.
        linphone_core_set_audio_port(core, -1);
    // The option is stated the other way round: sessionTimersOff true turns the timers off.
    linphone_core_enable_session_expires(core, !config.sessionTimersOff);
    // The library's own interval is 0: against a peer without session timers
    // it then refreshes the session without pause.
    linphone_core_set_session_expires_value(core, 1800);
    // In seconds, like the 1800 above, and the lowest minimum the session timer standard permits.
    linphone_core_set_session_expires_min_value(core, 90);
    if (!config.publicAddress.isEmpty())
        linphone_core_set_nat_address(core, config.publicAddress.toUtf8().constData());

    // Without a password the credentials in the core stay as they are.
    if (!config.credential.password.isEmpty()) {
        // Credentials are filed under the identity's user name, while authUser is the name given
        // in the digest answer. The two can differ: the identity may say 1001 and the login
        // another name.
        const QByteArray user = fromLibrary(linphone_address_get_username(identity)).toUtf8();
        const QByteArray authUser = config.credential.user.toUtf8();
        const QByteArray password = config.credential.password.toUtf8();
        // The library keeps the first credentials it has for a user name: an
        // edited password replaces the ones of earlier tries.
        std::vector<const LinphoneAuthInfo *> earlier;
        // Matches are collected first and removed afterwards, because removing one changes the
        // very list this loop walks.
        for (const bctbx_list_t *item = linphone_core_get_auth_info_list(core); item; item = item->next) {
            const auto *info = static_cast<const LinphoneAuthInfo *>(item->data);
            if (const char *name = linphone_auth_info_get_username(info); name && user == name)
                earlier.push_back(info);
        }
        for (const LinphoneAuthInfo *info : earlier)
            linphone_core_remove_auth_info(core, info);
        // The three nulls are the precomputed hash, the realm and the domain. With no realm set,
        // the credentials serve whatever realm the server names in its challenge.
        LinphoneAuthInfo *auth = linphone_factory_create_auth_info(linphone_factory_get(), user.constData(),
                                                                   authUser.constData(), password.constData(),
                                                                   nullptr, nullptr, nullptr);
        linphone_core_add_auth_info(core, auth);
        linphone_auth_info_unref(auth);
    }

    // The credentials are in the core by now: adding the account starts its registration, and the
    // server's challenge can then be answered.
    LinphoneAccount *account = linphone_core_create_account(core, params);
    linphone_account_params_unref(params);
    if (linphone_core_add_account(core, account) != 0) {
        linphone_account_unref(account);
        linphone_address_unref(identity);
        failure = StackStatus::InvalidOperation;
        return -1;
    }
    if (makeDefault)
        linphone_core_set_default_account(core, account);
    // Counted up after the library took the account, so a failed attempt uses up no id, and the id
    // of a removed account is not given out again by this Stack.
    const int id = stack_->nextAccountId++;
    // The map keeps the reference from linphone_core_create_account; removeAccount releases it.
    stack_->accounts[id] = account;
    stack_->accountSrtp[id] = config.SRTP;
    if (config.messageWaiting) {
        // Asks for notifications for 3600 seconds; onNotify handles what comes. A null event costs
        // the account its message waiting and nothing else. The extra reference keeps the event
        // valid until removeAccount ends it.
        LinphoneEvent *event = linphone_core_subscribe(core, identity, "message-summary", 3600, nullptr);
        if (event)
            stack_->messageSummaries.insert(account, linphone_event_ref(event));
    }
    linphone_address_unref(identity);
    keepBusy();
    return id;
}

void LinphoneEngine::removeAccount(int accountId)
{
    LinphoneAccount *account = stack_ ? stack_->account(accountId) : nullptr;
    if (!account)
        return;
    // The subscription is ended while its account still exists. take() also drops the entry, so no
    // key is left pointing to a released account, and gives null for an account without a
    // subscription.
    if (LinphoneEvent *event = stack_->messageSummaries.take(account)) {
        linphone_event_terminate(event);
        linphone_event_unref(event);
    }
    // The core lets go first and our own reference goes after it. The account is still in the map
    // at that moment, so a state reported from within this call still finds its id and is posted.
    linphone_core_remove_account(stack_->core, account);
    linphone_account_unref(account);
    stack_->accounts.erase(accountId);
    // Goes together with the entry in accounts: applyMediaEncryption looks an id up here without
    // asking whether the account exists.
    stack_->accountSrtp.erase(accountId);
    keepBusy();
}

bool LinphoneEngine::isAccountValid(int accountId) const
{
    // Tells whether the id is known, not whether the account is registered.
    return stack_ && stack_->account(accountId);
}

LinphoneEngine::AccountInfo LinphoneEngine::accountInfo(int accountId) const
{
    // Returned unchanged for an unknown id or without a stack.
    AccountInfo info;
    LinphoneAccount *account = stack_ ? stack_->account(accountId) : nullptr;
    if (!account)
        return info;
    info.hasRegistration = linphone_account_params_get_register_enabled(linphone_account_get_params(account));
    // States are put in terms of SIP codes: 100 while the answer is awaited, 200 when registered.
    // A failure brings the server's code and phrase, or the StackStatus pair when no response
    // came.
    switch (linphone_account_get_state(account)) {
    case LinphoneRegistrationOk:
        info.statusCode = 200;
        info.statusText = QStringLiteral("OK");
        info.registered = true;
        break;
    case LinphoneRegistrationProgress:
        info.statusCode = 100;
        info.statusText = QStringLiteral("In Progress");
        break;
    case LinphoneRegistrationFailed:
        std::tie(info.statusCode, info.statusText) = failureOf(account);
        break;
    // An account that has not registered, or has been unregistered, keeps the default values.
    default:
        break;
    }
    return info;
}

void LinphoneEngine::setOwnPresence(PresenceActivity activity, const QString &note)
{
    if (!stack_)
        return;
    // The two nulls are the activity's description and the note's language. The reference made
    // here is given back below, after the core has received the model.
    LinphonePresenceModel *model = linphone_presence_model_new_with_activity_and_note(
        activityOf(activity), nullptr, note.toUtf8().constData(), nullptr);
    linphone_core_set_presence_model(stack_->core, model);
    linphone_presence_model_unref(model);
    keepBusy();
}
