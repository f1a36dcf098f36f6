/*
 * Implements the iterative walk. CollectEdges gathers an element's outgoing edges. walkFrom drives
 * an explicit stack of frames, each holding an element, its gathered edges and a cursor into them.
 * What the walk has seen (unseen, open, closed) lives in the walk itself, in the pointer map or
 * the flat indexed array, so a Run over several roots shares it. Stop and Abandon only set fields,
 * which the loop checks after each callback returns.
 */
#include "framework/TreeWalk.h"

#include <algorithm>
#include <variant>

namespace velmo {

// An owning property answers yes without asking the target. Otherwise the target must list the
// element's entity among its owners.
bool OwnsThroughProperty(const TElement& element, const PropertyInfo& p, const TElement& target) {
  if (p.ownsValue) return true;
  return target.IsMyOwner(element.AsEntity());
}

// Children are gathered before property targets, so the returned count covers exactly the front of
// what was appended. out is not cleared, so the count is measured from its size on entry. Example:
// out already holds 2 and the element has 3 non-null children and 1 property target; out ends with
// 6 and the answer is 3.
size_t CollectEdges(TElement& element, WalkEdges edges, std::vector<TElement*>& out) {
  const size_t before = out.size();
  if (const TEntity* entity = element.AsEntity()) {
    for (TElement* child : entity->Elements()) {
      if (child != nullptr) out.push_back(child);
    }
  }
  const size_t children = out.size() - before;
  if (edges == WalkEdges::Children) return children;
  const ClassInfo& cls = element.classInfo();
  for (const int index : cls.storedReferences) {
    const PropertyInfo& p = cls.properties[static_cast<size_t>(index)];
    TElement* target = nullptr;
    try {
      const PropValue value = p.get(element);
      if (const auto* object = std::get_if<VObject*>(&value)) {
        target = dynamic_cast<TElement*>(*object);
      }
    } catch (...) {
      // A getter that cannot answer leads nowhere.
    }
    // A property pointing back at its own element is dropped; otherwise the element would be an
    // edge of itself and be reported as a cycle.
    if (target == nullptr || target == &element) continue;
    // In ChildrenAndLinks mode no ownership test is made, so every non-null target is kept.
    if (edges == WalkEdges::ChildrenAndOwned && !OwnsThroughProperty(element, p, *target)) continue;
    out.push_back(target);
  }
  return children;
}

bool TreeWalk::OnPath(const TElement* element) const {
  const State* state = stateOf(element);
  return state != nullptr && *state == State::Open;
}

bool TreeWalk::Run(TElement* root) {
  stopped_ = false;
  return walkFrom(root);
}

bool TreeWalk::Run(const std::vector<TElement*>& roots) {
  stopped_ = false;
  for (TElement* root : roots) {
    if (!walkFrom(root)) return false;
  }
  return true;
}

bool TreeWalk::walkFrom(TElement* root) {
  // A root already reached from an earlier root adds nothing, and the answer still reports a stop
  // requested earlier.
  if (root == nullptr || Seen(root)) return !stopped_;
  abandonTo_ = -1;
  std::vector<Frame> stack;
  // Enters an element: marks it open and gathers its edges.
  auto open = [&](TElement* e, TElement* parent) {
    stateFor(e) = State::Open;
    path_.push_back(e);
    const int depth = static_cast<int>(path_.size());
    Frame frame{e, {}};
    // depth is the path length after the push, so the root is entered at depth 1.
    const Descend descend = enter ? enter(Step{e, parent, depth}) : Descend::Yes;
    frame.descend = descend == Descend::Yes;
    // In nextEdge mode nothing is gathered, because edges are then pulled one at a time from the
    // live tree.
    if (frame.descend && !stopped_ && !nextEdge) {
      if (edges) {
        edges(*e, frame.edges);
      } else {
        CollectEdges(*e, edges_, frame.edges);
      }
    }
    stack.push_back(std::move(frame));
  };
  open(root, nullptr);
  while (!stack.empty() && !stopped_) {
    // top is only used before open pushes a new frame, and the loop continues straight after open,
    // so a reallocated stack does not matter here.
    Frame& top = stack.back();
    TElement* next = nullptr;
    if (nextEdge) {
      if (top.descend) next = nextEdge(*top.element);
    } else if (top.next < top.edges.size()) {
      next = top.edges[top.next++];
    }
    // The abandon request is handled after next was fetched, so that edge is dropped. Frames are
    // popped until only abandonTo_ remain; they are marked unseen and get no leave call. Example:
    // with 5 frames, Abandon(2) pops the frames at depths 5, 4 and 3. Abandon(0) empties the
    // stack, which ends the walk with true.
    if (abandonTo_ >= 0) {
      while (static_cast<int>(stack.size()) > abandonTo_) {
        stateFor(stack.back().element) = State::Unseen;
        stack.pop_back();
        path_.pop_back();
      }
      abandonTo_ = -1;
      continue;
    }
    if (next != nullptr) {
      // An element that is already open is on the path, so reaching it again is a cycle; a closed
      // one is reported as seen again. Neither is followed. The depth passed is the one it would
      // have had.
      if (const State* state = stateOf(next); state != nullptr && *state != State::Unseen) {
        const Step step{next, top.element, static_cast<int>(path_.size()) + 1};
        if (*state == State::Open) {
          if (cycle) cycle(step);
        } else if (again) {
          again(step);
        }
        continue;
      }
      // The limit is checked before entering. Example: with limit 3 and a path of 3, the would-be
      // depth-4 element is recorded and the walk stops.
      if (depthLimit_ > 0 && static_cast<int>(path_.size()) >= depthLimit_) {
        limitReachedAt_ = next;
        stopped_ = true;
        break;
      }
      open(next, top.element);
      continue;
    }
    // The frame is moved out before it is popped so that leave's edge span stays valid for the
    // rest of this iteration.
    const Frame done = std::move(top);
    const int depth = static_cast<int>(path_.size());
    stack.pop_back();
    path_.pop_back();
    stateFor(done.element) = State::Closed;
    if (leave) {
      leave(Step{done.element, stack.empty() ? nullptr : stack.back().element, depth, done.edges});
    }
  }
  // On a stop, the frames still open are closed without leave calls and the path is cleared. A
  // later Run on the same walk therefore treats them as seen.
  if (stopped_) {
    for (const Frame& f : stack) stateFor(f.element) = State::Closed;
    path_.clear();
    return false;
  }
  return true;
}

}  // namespace velmo
