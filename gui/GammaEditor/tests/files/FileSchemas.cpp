// The schemas and hand-written documents of the gamma editor's file tests.
#include "FileSchemas.h"

namespace filetest {


// Spliced in at the %1 marker of three schemas, just inside the xs:schema root so that the type is
// global; groupSchema() has no flag attribute and leaves it out. The enumeration over xs:int
// admits 0 and 1 and rejects 2. It also rejects the word true, which xs:boolean would accept, so a
// writer that switched to words would fail the lint.
const char kFlag[] = R"(
  <xs:simpleType name="flag"><xs:restriction base="xs:int"><xs:enumeration value="0"/><xs:enumeration value="1"/></xs:restriction></xs:simpleType>)";

// xs:sequence fixes the order of the children, and each must appear exactly once. The xs:choice
// then takes either GammaParam or GammaKnots, never both, matching a gamma held as parameters or
// as a knot list. arg() fills the lowest numbered marker, so the text must hold no other percent
// sign followed by a digit.
QString gammaSchema() {
  return QStringLiteral(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">%1
  <xs:element name="GammaData"><xs:complexType>
    <xs:sequence>
      <xs:element name="Name"><xs:complexType><xs:attribute name="Name" type="xs:string" use="required"/></xs:complexType></xs:element>
      <xs:element name="Comment"><xs:complexType><xs:attribute name="Comment" type="xs:string" use="required"/></xs:complexType></xs:element>
      <xs:element name="DataMode"><xs:complexType><xs:attribute name="DataMode" type="xs:int" use="required"/></xs:complexType></xs:element>
      <xs:element name="Configuration"><xs:complexType>
        <xs:attribute name="eotf" type="xs:int" use="required"/><xs:attribute name="ootf" type="xs:int" use="required"/>
        <xs:attribute name="drange26" type="flag" use="required"/><xs:attribute name="blackClip" type="flag" use="required"/>
      </xs:complexType></xs:element>
      <xs:element name="CameraProcess"><xs:complexType>
        <xs:attribute name="blackClipOff" type="flag" use="required"/><xs:attribute name="gammaFix" type="flag" use="required"/>
        <xs:attribute name="kneeOff" type="flag" use="required"/><xs:attribute name="cameraBlack0" type="flag" use="required"/>
      </xs:complexType></xs:element>
      <xs:choice>
        <xs:element name="GammaParam"><xs:complexType>
          <xs:attribute name="gain" type="xs:float" use="required"/><xs:attribute name="black" type="xs:float" use="required"/>
          <xs:attribute name="contrast" type="xs:float" use="required"/><xs:attribute name="dark" type="xs:float" use="required"/>
          <xs:attribute name="shadow" type="xs:float" use="required"/><xs:attribute name="gray" type="xs:float" use="required"/>
          <xs:attribute name="hilight" type="xs:float" use="required"/><xs:attribute name="highlightClip" type="flag" use="required"/>
          <xs:attribute name="peak" type="xs:int" use="required"/><xs:attribute name="softclip" type="xs:float" use="required"/>
        </xs:complexType></xs:element>
        <xs:element name="GammaKnots"><xs:complexType><xs:sequence>
          <xs:element name="Knots" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
            <xs:attribute name="in" type="xs:double" use="required"/><xs:attribute name="out" type="xs:double" use="required"/>
          </xs:complexType></xs:element>
        </xs:sequence></xs:complexType></xs:element>
      </xs:choice>
    </xs:sequence>
    <xs:attribute name="ver" type="xs:string" fixed="1.0" use="required"/>
  </xs:complexType></xs:element>
</xs:schema>)")
      .arg(QLatin1String(kFlag));
}

// Name, Type and Comment are required and the rest optional, because a curve made from points
// writes just those three while a parametric one writes all fifteen. A schema cannot check
// attribute order, so the tests compare that separately with rootAttributeOrder().
QString wexSchema() {
  return QStringLiteral(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">%1
  <xs:element name="WexGammaData"><xs:complexType>
    <xs:sequence>
      <xs:element name="SamplePoint" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
        <xs:attribute name="X" type="xs:double" use="required"/><xs:attribute name="Y" type="xs:double" use="required"/>
      </xs:complexType></xs:element>
    </xs:sequence>
    <xs:attribute name="Name" type="xs:string" use="required"/>
    <xs:attribute name="Type" type="xs:int" use="required"/>
    <xs:attribute name="Comment" type="xs:string" use="required"/>
    <xs:attribute name="DRange" type="xs:double"/><xs:attribute name="WhiteLimit" type="xs:double"/>
    <xs:attribute name="Black" type="xs:double"/><xs:attribute name="Gray" type="xs:double"/>
    <xs:attribute name="Coeff" type="xs:double"/><xs:attribute name="Gain" type="xs:double"/>
    <xs:attribute name="InitialGain" type="xs:double"/><xs:attribute name="Smoothing" type="xs:int"/>
    <xs:attribute name="BlackClipOff" type="flag"/><xs:attribute name="GammaFix" type="flag"/>
    <xs:attribute name="KneeOff" type="flag"/><xs:attribute name="CameraBlack0" type="flag"/>
  </xs:complexType></xs:element>
</xs:schema>)")
      .arg(QLatin1String(kFlag));
}

// A group has five places, 0 to 4, hence the bounds of the place type and maxOccurs 5. The schema
// does not demand distinct indexes: two items with Index 0 would pass.
QString groupSchema() {
  return QStringLiteral(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="place"><xs:restriction base="xs:int"><xs:minInclusive value="0"/><xs:maxInclusive value="4"/></xs:restriction></xs:simpleType>
  <xs:element name="GroupData"><xs:complexType>
    <xs:sequence><xs:element name="Group" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
      <xs:sequence><xs:element name="GroupItem" minOccurs="0" maxOccurs="5"><xs:complexType>
        <xs:attribute name="Index" type="place" use="required"/><xs:attribute name="Name" type="xs:string" use="required"/>
      </xs:complexType></xs:element></xs:sequence>
      <xs:attribute name="Name" type="xs:string" use="required"/><xs:attribute name="Comment" type="xs:string" use="required"/>
    </xs:complexType></xs:element></xs:sequence>
    <xs:attribute name="ver" type="xs:string" fixed="1.0" use="required"/>
  </xs:complexType></xs:element>
</xs:schema>)");
}

// ViewMode is held to 0-2 for what the editor writes. Reading is more lenient: kUiUnknownView
// breaks this schema with 9 and must still load.
QString uiSchema() {
  return QStringLiteral(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">%1
  <xs:element name="UI"><xs:complexType>
    <xs:attribute name="ver" type="xs:string" fixed="1.0" use="required"/>
    <xs:attribute name="ViewMode" use="required"><xs:simpleType><xs:restriction base="xs:int">
      <xs:minInclusive value="0"/><xs:maxInclusive value="2"/></xs:restriction></xs:simpleType></xs:attribute>
    <xs:attribute name="PtMode" type="flag" use="required"/>
  </xs:complexType></xs:element>
</xs:schema>)")
      .arg(QLatin1String(kFlag));
}

// The xml delimiter is needed because Same(2) is followed by a quote, which would end a plain raw
// string early. Places 0 and 1 name gammas the test loads, Deleted names none, and 5 and -1 lie
// just outside 0-4. The second group checks that one without items is kept.
const QByteArray kGroupFixture = QByteArray(R"xml(<GroupData ver="1.0">
    <Group Name="G1" Comment="first">
        <GroupItem Index="0" Name="Same"/>
        <GroupItem Index="1" Name="Same(2)"/>
        <GroupItem Index="2" Name="Deleted"/>
        <GroupItem Index="5" Name="Same"/>
        <GroupItem Index="-1" Name="Same"/>
    </Group>
    <Group Name="Empty" Comment=""/>
</GroupData>)xml");
// A well-formed Wex document whose Type the loader accepts without adding a gamma. It has no
// Comment, so it suits the reader and not wexSchema().
const QByteArray kSevenFixture = QByteArray(R"(<WexGammaData Name="Seven" Type="7"/>)");
// Well-formed XML with an internal entity used in the name. The loader must refuse it for its
// DOCTYPE, not for a syntax error.
const QByteArray kDtdFixture =
    QByteArray(R"(<!DOCTYPE GammaData [<!ENTITY n "Entity">]><GammaData><Name Name="&n;"/></GammaData>)");
// Leaves out DRange, WhiteLimit and InitialGain so that the loader has to supply them.
const QByteArray kDefaultsFixture = QByteArray(R"(<WexGammaData Name="Def" Type="2" Black="3" Gray="40" Gain="1"/>)");
// ViewMode 1 must check the log button, and PtMode 1 the nits button.
const QByteArray kUiLogNits = QByteArray(R"(<UI ver="1.0" ViewMode="1" PtMode="1"/>)");
// 9 is outside the known views and must fall back to 2; PtMode 0 must check the IRE button.
const QByteArray kUiUnknownView = QByteArray(R"(<UI ver="1.0" ViewMode="9" PtMode="0"/>)");

}  // namespace filetest
