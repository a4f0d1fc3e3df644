/*
 * Pins the texts and kinds of EditorSessionError. Each factory is called once in a table and its
 * kind and message compared with literals, since other tests and callers see these texts directly;
 * a second test checks that a wrapped error can be taken out again with its own kind intact.
 */
#include "orrin/service/editor/wire/session_error.hpp"

#include <gtest/gtest.h>

namespace orrin::service::editor {
namespace {

TEST(EditorSessionErrors, EachKindFormatsAsItsText) {
    // Host and authoring errors show the wrapped error's own text without a prefix. A host
    // rejection gets the prefix "host admission rejected: ", and the host's text follows
    // untrimmed, so its leading space gives two spaces in a row and its line break stays.
    const struct {
        EditorSessionError error;
        EditorSessionError::Kind kind;
        std::string text;
    } cases[] = {
        {EditorSessionError::host(HostStateError::fixed("host state is too large")), EditorSessionError::Kind::Host,
         "host state is too large"},
        {EditorSessionError::authoring(AuthoringError::invalid("x")), EditorSessionError::Kind::Authoring,
         AuthoringError::invalid("x").message()},
        {EditorSessionError::message("unsupported editor request"), EditorSessionError::Kind::Message,
         "unsupported editor request"},
        {EditorSessionError::stale_host(), EditorSessionError::Kind::StaleHost,
         "the host document or allocation history changed; reload before applying this edit"},
        {EditorSessionError::revisions_exhausted(), EditorSessionError::Kind::RevisionsExhausted,
         "editor revision identities exhausted"},
        {EditorSessionError::host_rejected(" odd text. \n"), EditorSessionError::Kind::HostRejected,
         "host admission rejected:  odd text. \n"},
        {EditorSessionError::admission_pending(), EditorSessionError::Kind::AdmissionPending,
         "an editor admission is awaiting its host result"},
        {EditorSessionError::unsupported(), EditorSessionError::Kind::Unsupported,
         "host does not support this editor operation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.text);
    }
    // The kinds keep their table order: the session's callers switch on them.
    EXPECT_EQ(static_cast<int>(EditorSessionError::Kind::Unsupported), 7);
}

TEST(EditorSessionErrors, WrappedErrorsKeepTheirIdentity) {
    const auto authoring = EditorSessionError::authoring(AuthoringError::stale());
    // The accessor gives a pointer, null when the error holds another kind. The ASSERT stops the
    // test before the next line would dereference a null pointer.
    ASSERT_NE(authoring.authoring_error(), nullptr);
    EXPECT_EQ(authoring.authoring_error()->kind(), AuthoringError::Kind::StaleTransaction);
    EXPECT_EQ(authoring.host_error(), nullptr);
    EXPECT_EQ(EditorSessionError::invalid_payload().fixed_text(), "invalid editor transport payload");
}

}  // namespace
}  // namespace orrin::service::editor
