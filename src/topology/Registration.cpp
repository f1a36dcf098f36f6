#include "topology/Registration.h"

#include "framework/ClassRegistry.h"
#include "geometry/Registration.h"
#include "topology/AreaBuilding.h"
#include "topology/LineJoining.h"
#include "topology/QTree.h"
#include "topology/Registers.h"
#include "topology/TopoElements.h"
#include "topology/TopolKinds.h"
#include "topology/Walkers.h"

#include <mutex>

namespace velmo {

void RegisterTopologyClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterGeometryClasses();
    // Object registers (the object register and the object owner are
    // created by the block registers, never by name).
    RegisterVelmoClass(&TRegister::staticClass());
    RegisterVelmoClass(&TBlockRegister::staticClass());
    RegisterVelmoClass(&TRegisteredGeometryElement::staticClass());
    RegisterVelmoClass(&TRegisterObjectSelector::staticClass());
    // The quadtree and the begin/end cells.
    RegisterVelmoClass(&TQTree::staticClass());
    RegisterVelmoClass(&TRectEntityQTree::staticClass());
    RegisterVelmoClass(&TSpaceLineBegEndCell::staticClass());
    RegisterVelmoClass(&TAddEntityToQTree::staticClass());
    RegisterVelmoClass(&TFindRectEntityInQTreeByXY::staticClass());
    // Nodes, walkers and node tools (the single node connector and the
    // pruner are created by their callers, never by name).
    RegisterVelmoClass(&TNodeBranch::staticClass());
    RegisterVelmoClass(&TNode::staticClass());
    RegisterVelmoClass(&TOznacLinie::staticClass());
    RegisterVelmoClass(&THledacLinii::staticClass());
    RegisterVelmoClass(&THledacPloch::staticClass());
    RegisterVelmoClass(&TReadLinesIntoQTree::staticClass());
    RegisterVelmoClass(&TProchazecListuQTree::staticClass());
    RegisterVelmoClass(&TPutLinesIntoNodes::staticClass());
    RegisterVelmoClass(&TPutNodesIntoQTree::staticClass());
    RegisterVelmoClass(&TNodesConector::staticClass());
    RegisterVelmoClass(&TDeleteDirectRelationsToLinesInQTree::staticClass());
    // Line joining (its working tools are created by the joiner, never by
    // name).
    RegisterVelmoClass(&TQTreeTopLin::staticClass());
    RegisterVelmoClass(&TQTreeTopLinAbsc::staticClass());
    RegisterVelmoClass(&TJoinLines::staticClass());
    RegisterVelmoClass(&TLineExtractor::staticClass());
    // Building areas from lines.
    RegisterVelmoClass(&TCreateAreasFromLinesTool::staticClass());
    RegisterVelmoClass(&TClearLines::staticClass());
    RegisterVelmoClass(&TAreasFromClearLines::staticClass());
    RegisterVelmoClass(&TCreateAreasForQTree::staticClass());
    RegisterVelmoClass(&TCreateAreaForBranch::staticClass());
    // Topology element kinds.
    RegisterVelmoClass(&TTopoLElement::staticClass());
    RegisterVelmoClass(&TTopolPointElement::staticClass());
    RegisterVelmoClass(&TTopolExportPointElement::staticClass());
    RegisterVelmoClass(&TTopolTextElement::staticClass());
    RegisterVelmoClass(&TTopolLineElement::staticClass());
    RegisterVelmoClass(&TTopolAreaElement::staticClass());
    RegisterVelmoClass(&TTopolExportAreaElement::staticClass());
    RegisterVelmoClass(&TTopolDruh::staticClass());
    RegisterVelmoClass(&TTopolDruhCollection::staticClass());
    RegisterVelmoClass(&TTopolDruhy::staticClass());
  });
}

}  // namespace velmo
