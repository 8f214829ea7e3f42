# Sourced by the documents' example runs: link_sources SOURCE DIR links every entry of the checkout
# SOURCE into DIR but its build trees and machine roots, which are the reader's own (git ignores both).
link_sources() {
  local entry name
  for entry in "$1"/*; do
    name=$(basename "$entry")
    case $name in build*|machine*) continue ;; esac
    ln -s "$entry" "$2/$name" || return 1
  done
}
